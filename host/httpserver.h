// The HTTP/1.1 server (libmicrohttpd): a pool of threads, keep-alive, timeouts and body limits.
// Requests that call modules are answered on the call pool's threads, their connections
// suspended meanwhile.
#pragma once

#include "addressshares.h"
#include "callpool.h"
#include "readdeadlines.h"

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
  unsigned callThreads;
  unsigned callQueue;  // calls that may wait for a call thread; past them a call answers 503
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
    CallPool& calls;
    AddressShares& shares;
  };

 private:
  ReadDeadlines deadlines_;
  CallPool calls_;
  AddressShares shares_;
  Callbacks callbacks_;
  MHD_Daemon* daemon_;
};

}  // namespace webapihost
