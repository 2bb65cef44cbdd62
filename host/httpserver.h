// The HTTP/1.1 server (libmicrohttpd): a pool of threads, keep-alive, timeouts and body limits.
#pragma once

struct MHD_Daemon;

namespace webapihost {

class HttpRouter;

struct ServerSettings {
  unsigned threads;
  unsigned idleTimeoutSeconds;  // a client that sends nothing for this long is dropped
  unsigned maxConnections;
};

class HttpServer {
 public:
  // Serves on the listening socket, which it takes over; throws HostError.
  HttpServer(const HttpRouter& router, int listenSocket, const ServerSettings& settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  MHD_Daemon* daemon_;
};

}  // namespace webapihost
