// The time a connection has to send a request's head (request line and headers), and then its
// body. An idle timeout alone never ends a client that sends a byte now and then, and the
// connections it holds this way would lock everyone else out. Which connections wait for a head,
// and since when: those are the ones to close to make room for a newcomer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "addressshares.h"

namespace webapihost {

class ReadDeadlines {
 public:
  struct Connection;

  // Watches from a thread of its own, until destroyed.
  ReadDeadlines(std::chrono::milliseconds headLimit, std::chrono::milliseconds bodyLimit);
  ~ReadDeadlines();
  ReadDeadlines(const ReadDeadlines&) = delete;
  ReadDeadlines& operator=(const ReadDeadlines&) = delete;

  // A new connection's socket, from a client of the key: its first head is due within the head
  // limit, or the socket is shut down, which ends the connection as if the client had closed it.
  Connection* Watch(int socket, const AddressShares::Key& key);
  // The head has arrived: a body that follows is due within the body limit from now, else
  // nothing is due until the next head is awaited.
  void HeadReceived(Connection* connection, bool bodyFollows);
  // The whole body has arrived: nothing is due until the next head is awaited.
  void BodyReceived(Connection* connection);
  // The answer is out: the next head is due within the head limit from now.
  void AwaitHead(Connection* connection);
  // The socket is about to be closed: it is not touched once this returns.
  void Forget(Connection* connection);

  // Shuts down the connection, of the key if one is given, that has waited longest for a head
  // (its first, or the next after an answer), whatever its deadline: it ends as if its client had
  // closed it. False where none waits.
  bool ShutDownLongestWaiting(const AddressShares::Key* key);

 private:
  void Due(Connection* connection, std::chrono::steady_clock::time_point due,
           std::chrono::steady_clock::time_point waitingSince);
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
