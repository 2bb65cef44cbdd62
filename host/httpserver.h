// The HTTP/1.1 server (libmicrohttpd): lanes of connections, keep-alive, timeouts and body limits.
// A request that calls modules is answered by its lane's thread after the lane's turn, its
// connection suspended meanwhile; a call that blocks leaves the lane to another thread.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "addressshares.h"
#include "boundedlog.h"
#include "readdeadlines.h"
#include "servinglanes.h"
#include "tlsfiles.h"

struct MHD_Daemon;

namespace webapihost {

class HttpRouter;

struct ServerSettings {
  unsigned threads;
  unsigned idleTimeoutSeconds;  // a client that sends nothing for this long is dropped
  // A client is dropped whose request head has not arrived this long after it connected or got
  // its previous answer.
  unsigned headTimeoutSeconds;
  // A client is dropped whose request body has not all arrived this long after its head.
  unsigned bodyTimeoutSeconds;
  unsigned maxConnections;
  unsigned maxConnectionsPerAddress;  // counted as AddressShares counts them
  unsigned callThreads;               // module calls at once
  unsigned callQueue;  // calls that may wait while as many run; past them a call answers 503
  const TlsFiles* tls = nullptr;  // HTTPS with these, which must outlive the server
  // Where libmicrohttpd's own lines go, bounded (BoundedLog); none: they are dropped.
  BoundedLog::Sink libraryLog = {};
};

class HttpServer {
 public:
  // Serves on the listening socket, which it takes over; throws HostError.
  HttpServer(const HttpRouter& router, int listenSocket, const ServerSettings& settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // What libmicrohttpd's callbacks reach.
  struct Callbacks {
    const HttpRouter& router;
    ReadDeadlines& deadlines;
    ServingLanes& lanes;
    AddressShares& shares;
  };
  // What the access handler of one lane's daemon reaches, and what its turns sleep on: its
  // daemon's events and its wake-up.
  struct Lane {
    Lane(const Callbacks* laneCallbacks, unsigned laneIndex)
        : callbacks(laneCallbacks), index(laneIndex) {}
    const Callbacks* callbacks;
    unsigned index;
    int wake = -1;    // an eventfd
    int poller = -1;  // an epoll of the daemon's own epoll and the wake-up
    // A connection was resumed since its turn began, and whether the turn sleeps: the eventfd is
    // written only for a lane that sleeps (or is about to), not by the lane's own thread.
    std::atomic<bool> resumed{false};
    std::atomic<bool> asleep{false};
  };

 private:
  void StartLane(Lane& lane);
  void Turn(unsigned index, std::chrono::milliseconds longest);
  void StopDaemons();

  BoundedLog libraryLog_;
  AddressShares shares_;
  ReadDeadlines deadlines_;
  ServingLanes lanes_;
  Callbacks callbacks_;
  std::deque<Lane> laneContexts_;  // where they stay: the daemons reach them
  std::vector<MHD_Daemon*> daemons_;
};

}  // namespace webapihost
