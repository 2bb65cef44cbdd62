// The time a connection has to send a request's head (request line and headers). An idle
// timeout alone never ends a client that sends a byte now and then, and the connections it
// holds this way would lock everyone else out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace webapihost {

class HeadDeadlines {
 public:
  struct Connection;

  // Watches from a thread of its own, until destroyed.
  explicit HeadDeadlines(std::chrono::milliseconds limit);
  ~HeadDeadlines();
  HeadDeadlines(const HeadDeadlines&) = delete;
  HeadDeadlines& operator=(const HeadDeadlines&) = delete;

  // A new connection's socket: its first head is due within the limit, or the socket is shut
  // down, which ends the connection as if the client had closed it.
  Connection* Watch(int socket);
  // The head has arrived: no deadline until the next one is awaited.
  void HeadReceived(Connection* connection);
  // The answer is out: the next head is due within the limit from now.
  void AwaitHead(Connection* connection);
  // The socket is about to be closed: it is not touched once this returns.
  void Forget(Connection* connection);

 private:
  void ShutDownLateOnes();

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
  std::thread watch_;
};

}  // namespace webapihost
