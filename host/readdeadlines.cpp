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
  Clock::time_point due;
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

ReadDeadlines::Connection* ReadDeadlines::Watch(int socket) {
  auto connection = std::make_unique<Connection>(Connection{socket, Clock::now() + headLimit_});
  Connection* const key = connection.get();
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.emplace(key, std::move(connection));
  return key;
}

void ReadDeadlines::Due(Connection* connection, Clock::time_point due) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = due;
}

void ReadDeadlines::HeadReceived(Connection* connection, bool bodyFollows) {
  Due(connection, bodyFollows ? Clock::now() + bodyLimit_ : Clock::time_point::max());
}

void ReadDeadlines::BodyReceived(Connection* connection) {
  Due(connection, Clock::time_point::max());
}

void ReadDeadlines::AwaitHead(Connection* connection) {
  Due(connection, Clock::now() + headLimit_);
}

void ReadDeadlines::Forget(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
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
      }
    }
  }
}

}  // namespace webapihost
