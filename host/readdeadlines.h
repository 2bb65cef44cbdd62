// The time a connection has to send a request's head (request line and headers), and then its
// body. An idle timeout alone never ends a client that sends a byte now and then, and the
// connections it holds this way would lock everyone else out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace webapihost {

class ReadDeadlines {
 public:
  struct Connection;

  // Watches from a thread of its own, until destroyed.
  ReadDeadlines(std::chrono::milliseconds headLimit, std::chrono::milliseconds bodyLimit);
  ~ReadDeadlines();
  ReadDeadlines(const ReadDeadlines&) = delete;
  ReadDeadlines& operator=(const ReadDeadlines&) = delete;

  // A new connection's socket: its first head is due within the head limit, or the socket is
  // shut down, which ends the connection as if the client had closed it.
  Connection* Watch(int socket);
  // The head has arrived: a body that follows is due within the body limit from now, else
  // nothing is due until the next head is awaited.
  void HeadReceived(Connection* connection, bool bodyFollows);
  // The whole body has arrived: nothing is due until the next head is awaited.
  void BodyReceived(Connection* connection);
  // The answer is out: the next head is due within the head limit from now.
  void AwaitHead(Connection* connection);
  // The socket is about to be closed: it is not touched once this returns.
  void Forget(Connection* connection);

 private:
  void Due(Connection* connection, std::chrono::steady_clock::time_point due);
  void ShutDownLateOnes();

  const std::chrono::milliseconds headLimit_;
  const std::chrono::milliseconds bodyLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
  std::thread watch_;
};

}  // namespace webapihost
