// What the host answers to an HTTP request, apart from the wire: routes, access checks, limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlimits.h"
#include "jsonrpc.h"
#include "requestlog.h"
#include "servedmethods.h"

namespace webapihost {

// The parts of a request that the host looks at; every view empty where the request has none.
struct HttpRequestHead {
  std::string_view method;
  std::string_view path;
  std::string_view host;
  std::string_view authorization;
  std::string_view contentType;
  std::optional<std::uint64_t> contentLength;
  std::string_view transferEncoding;
  // The query parameter "after" of GET /log.
  std::string_view after;
};

// Whether a body follows the head.
bool AnnouncesBody(const HttpRequestHead& head);

struct HttpHeader {
  const char* name;
  const char* value;
};

// The texts of the headers are constants; null for none.
struct HttpAnswer {
  int status;
  const char* contentType;
  std::string body;
  // Extra headers, such as Allow or WWW-Authenticate.
  std::vector<HttpHeader> headers;
  bool closeConnection;
};

struct RouterSettings {
  // Set: every request must carry it. Unset: the host serves loopback clients only and takes
  // requests for loopback host names only, so that no web page can reach it through DNS.
  std::optional<std::string> token;
  // Folder of the console's files served at "/"; unset: no console.
  std::optional<std::string> consoleDir;
  // The lines of the requests, served at GET /log; null: none.
  const RequestLog* requestLog = nullptr;
  // Past it no further request of a batch starts.
  std::chrono::milliseconds batchTime = kDefaultBatchTime;
};

class HttpRouter {
 public:
  HttpRouter(const ServedMethods& table, Dispatcher dispatch, RouterSettings settings);

  // The answer due before the body is read (a refusal), or nothing: then read the body.
  std::optional<HttpAnswer> Admit(const HttpRequestHead& head) const;

  // The answer to an admitted request and its body. A module's answer is written into the
  // buffer given. A batch starts no further request once `clientGone` (if given) says so.
  HttpAnswer Answer(const HttpRequestHead& head, std::string_view body, std::string buffer = {},
                    std::function<bool()> clientGone = {}) const;

  // Whether answering the request calls a module, which may take long or hang.
  bool CallsModules(const HttpRequestHead& head) const;

  // What the server refuses by itself, before the router sees the request or while it is read.
  enum class Refusal {
    // A body that grew past kMaxBodySize while it was read.
    kPayloadTooLarge,
    // A request that two servers could read differently: two Host headers, or a body with two
    // lengths, or with a length beside a transfer coding.
    kAmbiguous,
    // A transfer coding other than chunked alone.
    kCodingNotImplemented,
    // A URL whose query is longer, or has more parameters, than the server reads.
    kUriTooLong,
    // A call that finds as many calls running and waiting as may.
    kCallsBusy,
  };
  static HttpAnswer Refuse(Refusal why);

 private:
  // The buffer and the check are the handler's to take.
  using Handler = HttpAnswer (HttpRouter::*)(const HttpRequestHead& head, std::string_view body,
                                             std::string& buffer,
                                             std::function<bool()>& clientGone) const;

  // A path that the host itself serves, beside the console's files.
  struct Route {
    std::string_view path;
    const char* allow;  // its methods, as the Allow header lists them
    const char* use;    // what a request of another method is told
    bool takesJson;
    bool callsModules;
    Handler answer;
  };

  HttpAnswer AnswerRpc(const HttpRequestHead& head, std::string_view body, std::string& buffer,
                       std::function<bool()>& clientGone) const;
  HttpAnswer AnswerApi(const HttpRequestHead& head, std::string_view body, std::string& buffer,
                       std::function<bool()>& clientGone) const;
  HttpAnswer AnswerLog(const HttpRequestHead& head, std::string_view body, std::string& buffer,
                       std::function<bool()>& clientGone) const;
  HttpAnswer AnswerConsole(std::string_view path) const;
  const Route* RouteOf(std::string_view path) const;
  bool IsConsoleFileRequest(const HttpRequestHead& head) const;

  Dispatcher dispatch_;
  RouterSettings settings_;
  std::string apiDescription_;
  std::vector<Route> routes_;
};

}  // namespace webapihost
