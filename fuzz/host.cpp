// Raw request bytes sent to the development host over loopback, the module's methods served
// with the fake modem service library behind it. Whatever arrives, the host stays up, and every
// answer is a whole HTTP response: an HTTP error, or a well-formed JSON-RPC answer in UTF-8 (or
// the API description, or no content for notifications).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "fuzzcheck.h"
#include "httprouter.h"
#include "httpserver.h"
#include "jsonrpc.h"
#include "jsonrpccheck.h"
#include "listenaddress.h"
#include "methodcall.h"
#include "methodtable.h"
#include "servedmethods.h"
#include "syslogcapture.h"

namespace {

using webapihost::HttpRouter;
using webapihost::HttpServer;
using webapihost::ServedMethods;

constexpr int kReplyTimeoutMs = 10000;

struct Host {
  ServedMethods table;
  std::unique_ptr<HttpRouter> router;
  std::unique_ptr<HttpServer> server;
  std::string address;
  webapihost::ListenAddress listening;
};

// One host for the whole run, never torn down: its threads serve until the process ends.
Host& TheHost() {
  static Host* const host = [] {
    std::signal(SIGPIPE, SIG_IGN);
    auto* made = new Host;
    made->table.AddRows(GetAPITable(), "libwebapi-USBModem.so");
    const ServedMethods& table = made->table;
    made->router = std::make_unique<HttpRouter>(
        table,
        [&table](const webapihost::RequestName& request, Json::Value params) {
          return webapihost::CallByName(table, request, std::move(params), nullptr);
        },
        webapihost::RouterSettings{});
    const int listener = webapihost::OpenListener(webapihost::ResolveListenAddress("127.0.0.1:0"));
    made->address = webapihost::DescribeListener(listener);
    made->listening = webapihost::ResolveListenAddress(made->address);
    made->server = std::make_unique<HttpServer>(
        *made->router, listener, webapihost::ServerSettings{2, 1, 2, 2, 64, 64, 2, 4});
    return made;
  }();
  return *host;
}

// Each connection from another loopback address: the host's side of a closed connection waits
// out its close, and at thousands of exchanges a second one address would run out of ports.
void BindNextSource(int fd) {
  static uint32_t next = 0;
  const uint32_t n = next++ % (250 * 250);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl((127u << 24) | ((2 + n / 250) << 8) | (2 + n % 250));
  Require(::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0,
          "no loopback address to connect from");
}

// libFuzzer's timer interrupts calls, so these go on after a signal.
int PollRestarting(pollfd& waiting, int timeoutMs) {
  int ready;
  do {
    ready = ::poll(&waiting, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

bool Connect(int fd, const webapihost::ListenAddress& to) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) == 0) {
    return true;
  }
  if (errno != EINTR) {
    return false;
  }
  // The connection goes on being made: wait for its outcome.
  pollfd waiting{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  return PollRestarting(waiting, kReplyTimeoutMs) == 1 &&
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Sends the bytes, ends the sending side and reads until the host closes the connection; false
// when the connection stalls.
bool Exchange(const Host& host, const uint8_t* data, size_t size, std::string& reply) {
  const int fd = ::socket(host.listening.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Require(fd >= 0, "no socket");
  BindNextSource(fd);
  Require(Connect(fd, host.listening),
          [] { return std::string("the host takes no connection: ") + std::strerror(errno); });
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      break;  // the host may close early, on a request that it refuses
    }
    sent += static_cast<size_t>(n);
  }
  // The end of the request apart from its bytes: the server's edge-triggered polling can miss an
  // end that comes with the data, and would then wait for its idle timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::shutdown(fd, SHUT_WR);
  char buffer[65536];
  bool closed = false;
  while (!closed) {
    pollfd waiting{fd, POLLIN, 0};
    if (PollRestarting(waiting, kReplyTimeoutMs) != 1) {
      break;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    closed = n <= 0;
    if (n > 0) {
      reply.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return closed;
}

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Checks the response at `at` and returns where the next one starts, or npos where the reply
// cannot be followed further. Without `withBody` only its head is checked: an answer to HEAD
// tells a length but has no body.
size_t CheckResponse(const std::string& reply, size_t at, bool first, bool withBody) {
  const bool statusLine =
      (StartsWith(reply, at, "HTTP/1.1 ") || StartsWith(reply, at, "HTTP/1.0 ")) &&
      reply.size() >= at + 12;
  if (!statusLine) {
    Require(!first, [&] { return "no HTTP response: " + reply.substr(at, 200); });
    return std::string::npos;
  }
  const int status = std::atoi(reply.substr(at + 9, 3).c_str());
  const size_t headEnd = reply.find("\r\n\r\n", at);
  Require(headEnd != std::string::npos, "a response cut off in its head");
  std::string head = reply.substr(at, headEnd - at);
  for (char& c : head) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  Require(status == 100 || status == 200 || status == 204 || (status >= 400 && status < 600),
          [&] { return "status " + std::to_string(status); });
  if (!withBody) {
    return std::string::npos;
  }
  size_t length = 0;
  const size_t lengthHeader = head.find("\r\ncontent-length:");
  if (lengthHeader != std::string::npos) {
    length = std::strtoul(head.c_str() + lengthHeader + 17, nullptr, 10);
  }
  const size_t bodyStart = headEnd + 4;
  if (bodyStart + length > reply.size()) {
    return std::string::npos;  // a body the host was still sending when it closed
  }
  const std::string body = reply.substr(bodyStart, length);
  if (status == 200 && head.find("\r\ncontent-type: application/json") != std::string::npos &&
      !body.empty()) {
    CheckJsonBody(body);
  }
  return bodyStart + length;
}

// After a connection that stalled: the host must still serve a plain request.
void CheckStillServing(const Host& host) {
  static const std::string probe =
      "GET /api HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  std::string reply;
  Require(Exchange(host, reinterpret_cast<const uint8_t*>(probe.data()), probe.size(), reply) &&
              StartsWith(reply, 0, "HTTP/1.1 200 "),
          "the host serves no more after a connection stalled");
  std::fprintf(stderr, "a connection stalled past %d ms; the host still serves\n", kReplyTimeoutMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Host& host = TheHost();
  // The module's log lines would pile up, and libFuzzer would take each input for a leak and
  // search the whole heap for it.
  fakes::ClearLog();
  std::string reply;
  if (!Exchange(host, data, size, reply)) {
    CheckStillServing(host);
    return 0;
  }
  // Where a request may be HEAD, the reply is followed only through the first response's head.
  const bool head = ::memmem(data, size, "HEAD", 4) != nullptr;
  size_t at = 0;
  for (bool first = true; at < reply.size() && at != std::string::npos; first = false) {
    at = CheckResponse(reply, at, first, !head);
  }
  return 0;
}
