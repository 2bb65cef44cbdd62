// The time a connection has to send a request's head (request line and headers), and then its
// body. An idle timeout alone never ends a client that sends a byte now and then, and the
// connections it holds this way would lock everyone else out. Which connections are slow (wait
// for a head, or get a body below the least rate), and whose: those are the ones to close to make
// room for a newcomer, and a client whose call waits on after it has gone leaves its share.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "addressshares.h"

namespace webapihost {

class ReadDeadlines {
 public:
  struct Connection;

  // Watches from a thread of its own, until destroyed; gives the share of a connection that
  // ends here back to the shares.
  ReadDeadlines(std::chrono::milliseconds headLimit, std::chrono::milliseconds bodyLimit,
                AddressShares& shares);
  ~ReadDeadlines();
  ReadDeadlines(const ReadDeadlines&) = delete;
  ReadDeadlines& operator=(const ReadDeadlines&) = delete;

  // A new connection's socket, from the address, counted in the shares already: its first head
  // is due within the head limit, or the socket is shut down, which ends the connection as if
  // the client had closed it.
  Connection* Watch(int socket, const AddressShares::Address& address);
  // The head has arrived: a body that follows is due within the body limit from now, else
  // nothing is due until the next head is awaited. A newcomer on trial makes room now, as one
  // whose head was whole; false where it cannot, and is shut down instead.
  bool HeadReceived(Connection* connection, bool bodyFollows);
  // Bytes of the body have arrived.
  void BodyRead(Connection* connection, std::size_t bytes);
  // The whole body has arrived: nothing is due until the next head is awaited.
  void BodyReceived(Connection* connection);
  // Its call waits or runs: a client that closes its end meanwhile leaves its share at once.
  void CallStarted(Connection* connection);
  // The answer is out: the next head is due within the head limit from now.
  void AwaitHead(Connection* connection);
  // The socket is about to be closed: it is not touched once this returns. Whether it still
  // counts in its share, which the caller is to give back.
  bool Forget(Connection* connection);

  // Makes room for the newcomer, which the shares found no room for, within its key
  // (wholeKey) or within the host: shuts down the connection that has waited longest for a head
  // or sent a body longest of the client (an address within the key, a key within the host) that
  // holds most, where it holds more than the newcomer's would; else, where the newcomer's head is
  // whole already, its own address's (key's) that has waited longest for its first head or sends
  // a body below the least rate, or the newcomer where there is none; else the newcomer is on
  // trial until its head is whole, for a tick at most. The one shut down ends as if its client had
  // closed it, and leaves its share now.
  void MakeRoom(Connection* newcomer, bool wholeKey, bool headWhole);

 private:
  void Due(Connection* connection, std::chrono::steady_clock::time_point due,
           std::chrono::steady_clock::time_point waitingSince);
  void ShutDown(Connection& connection);
  Connection* SlowestToEnd(const Connection& newcomer, bool headWhole,
                           std::chrono::steady_clock::time_point now);
  void ShutDownLateOnes();
  void LetGoneClientsGo();

  const std::chrono::milliseconds headLimit_;
  const std::chrono::milliseconds bodyLimit_;
  AddressShares& shares_;
  std::mutex mutex_;  // before the shares' own
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
  std::thread watch_;
};

}  // namespace webapihost
