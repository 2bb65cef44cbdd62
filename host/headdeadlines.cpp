#include "headdeadlines.h"

#include <sys/socket.h>

namespace webapihost {
namespace {

using Clock = std::chrono::steady_clock;

// How often the deadlines are looked at: a connection gets up to this much beyond its limit.
constexpr std::chrono::milliseconds kTick(250);

}  // namespace

struct HeadDeadlines::Connection {
  int socket;
  Clock::time_point due;
};

HeadDeadlines::HeadDeadlines(std::chrono::milliseconds limit)
    : limit_(limit), watch_([this] { ShutDownLateOnes(); }) {}

HeadDeadlines::~HeadDeadlines() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watch_.join();
}

HeadDeadlines::Connection* HeadDeadlines::Watch(int socket) {
  auto connection = std::make_unique<Connection>(Connection{socket, Clock::now() + limit_});
  Connection* const key = connection.get();
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.emplace(key, std::move(connection));
  return key;
}

void HeadDeadlines::HeadReceived(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = Clock::time_point::max();
}

void HeadDeadlines::AwaitHead(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connection->due = Clock::now() + limit_;
}

void HeadDeadlines::Forget(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
}

void HeadDeadlines::ShutDownLateOnes() {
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
