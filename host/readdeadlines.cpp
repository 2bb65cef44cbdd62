#include "readdeadlines.h"

#include <sys/socket.h>

namespace webapihost {
namespace {

using Clock = std::chrono::steady_clock;

// How often the deadlines are looked at: a connection gets up to this much beyond its limit.
constexpr std::chrono::milliseconds kTick(250);

}  // namespace

struct ReadDeadlines::Connection {
  int socket;
  AddressShares::Key key;
  Clock::time_point due;
  // Since when it waits for a head; max: it does not (a body, a call, an answer).
  Clock::time_point waitingSince;
  // Shut down already: it makes no room a second time.
  bool ending = false;
};

ReadDeadlines::ReadDeadlines(std::chrono::milliseconds headLimit,
                             std::chrono::milliseconds bodyLimit)
    : headLimit_(headLimit), bodyLimit_(bodyLimit), watch_([this] { ShutDownLateOnes(); }) {}

ReadDeadlines::~ReadDeadlines() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watch_.join();
}

ReadDeadlines::Connection* ReadDeadlines::Watch(int socket, const AddressShares::Key& key) {
  const Clock::time_point now = Clock::now();
  auto connection = std::make_unique<Connection>(Connection{socket, key, now + headLimit_, now});
  Connection* const watched = connection.get();
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.emplace(watched, std::move(connection));
  return watched;
}

void ReadDeadlines::Due(Connection* connection, Clock::time_point due,
                        Clock::time_point waitingSince) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = due;
  connection->waitingSince = waitingSince;
}

void ReadDeadlines::HeadReceived(Connection* connection, bool bodyFollows) {
  Due(connection, bodyFollows ? Clock::now() + bodyLimit_ : Clock::time_point::max(),
      Clock::time_point::max());
}

void ReadDeadlines::BodyReceived(Connection* connection) {
  Due(connection, Clock::time_point::max(), Clock::time_point::max());
}

void ReadDeadlines::AwaitHead(Connection* connection) {
  const Clock::time_point now = Clock::now();
  Due(connection, now + headLimit_, now);
}

void ReadDeadlines::Forget(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
}

bool ReadDeadlines::ShutDownLongestWaiting(const AddressShares::Key* key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* longest = nullptr;
  for (auto& [pointer, connection] : connections_) {
    if ((key == nullptr || connection->key == *key) && !connection->ending &&
        connection->waitingSince != Clock::time_point::max() &&
        (longest == nullptr || connection->waitingSince < longest->waitingSince)) {
      longest = pointer;
    }
  }
  if (longest == nullptr) {
    return false;
  }
  // Closed by the server's own polling, as for a late one.
  shutdown(longest->socket, SHUT_RDWR);
  longest->due = Clock::time_point::max();
  longest->ending = true;
  return true;
}

void ReadDeadlines::ShutDownLateOnes() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    for (auto& [key, connection] : connections_) {
      if (connection->due <= now) {
        // The server's own polling sees the end and closes the connection; the socket stays
        // open until Forget, which waits for this lock.
        shutdown(connection->socket, SHUT_RDWR);
        connection->due = Clock::time_point::max();
        connection->ending = true;
      }
    }
  }
}

}  // namespace webapihost
