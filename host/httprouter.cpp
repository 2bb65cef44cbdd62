#include "httprouter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

#include "accesstoken.h"
#include "consolefiles.h"
#include "ignoringcase.h"
#include "trimspaces.h"

namespace webapihost {
namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// The console page's own policy (its meta tag) and what only a header can say: no framing.
const std::vector<HttpHeader> kConsoleHeaders = {
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
};

HttpAnswer Plain(int status, std::string body) {
  return HttpAnswer{status, kText, std::move(body), {}, false};
}

HttpAnswer WithHeader(HttpAnswer answer, const char* name, const char* value) {
  answer.headers.push_back({name, value});
  return answer;
}

// Parameters after the first ';' do not count: "application/json; charset=utf-8" is compared as
// "application/json".
bool IsJsonContentType(std::string_view contentType) {
  return EqualsIgnoringCase(TrimSpaces(contentType.substr(0, contentType.find(';'))), kJson);
}

// Nothing, or ":PORT" with a port of digits.
bool IsPortOrNothing(std::string_view rest) {
  return rest.empty() || (rest.size() >= 2 && rest.size() <= 6 && rest.front() == ':' &&
                          rest.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

// The Host header names this machine's loopback: "localhost", 127.x.x.x or [::1], any port.
bool IsLoopbackHostName(std::string_view host) {
  if (host.empty()) {
    return true;  // HTTP/1.0 without Host: no browser sends that
  }
  if (host.front() == '[') {
    const std::size_t end = host.find(']');
    return end != std::string_view::npos && host.substr(1, end - 1) == "::1" &&
           IsPortOrNothing(host.substr(end + 1));
  }
  const std::size_t colon = std::min(host.find(':'), host.size());
  if (!IsPortOrNothing(host.substr(colon))) {
    return false;
  }
  const std::string name(host.substr(0, colon));
  in_addr ipv4{};
  if (inet_pton(AF_INET, name.c_str(), &ipv4) == 1) {
    return (ntohl(ipv4.s_addr) >> 24) == 127;
  }
  return EqualsIgnoringCase(name, "localhost");
}

bool IsGet(std::string_view method) { return method == "GET" || method == "HEAD"; }

// Whether the method is one of an Allow header's list ("GET, HEAD").
bool Allows(std::string_view allow, std::string_view method) {
  while (!allow.empty()) {
    const std::size_t comma = std::min(allow.find(", "), allow.size());
    if (allow.substr(0, comma) == method) {
      return true;
    }
    allow.remove_prefix(std::min(comma + 2, allow.size()));
  }
  return false;
}

struct Refused {
  int status;
  const char* text;
  HttpHeader header;  // a null name for none
  bool closeConnection;
};

// In the order of HttpRouter::Refusal.
const Refused kRefusals[] = {
    {413, "request body over 1 MiB\n", {}, true},
    {400, "a request must have one Host header and one way to tell its length\n", {}, true},
    {501, "a request body is sent as it is or chunked, in no other coding\n", {}, true},
    {414, "a query of at most 32 parameters in a URL of at most 8 KiB\n", {}, true},
    {503, "as many module calls run and wait as may: try again\n", {"Retry-After", "1"}, false},
};

// A sequence number: decimal digits that fit 64 bits; none is 0.
std::optional<std::uint64_t> SequenceNumber(std::string_view text) {
  if (text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (const char digit : text) {
    number = number * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return number;
}

}  // namespace

bool AnnouncesBody(const HttpRequestHead& head) {
  return (head.contentLength && *head.contentLength != 0) || !head.transferEncoding.empty();
}

HttpRouter::HttpRouter(const ServedMethods& table, Dispatcher dispatch, RouterSettings settings)
    : dispatch_(std::move(dispatch)),
      settings_(std::move(settings)),
      apiDescription_(WriteJson(table.Describe())),
      routes_{
          {"/rpc", "POST", "POST a JSON-RPC request to /rpc\n", true, true, &HttpRouter::AnswerRpc},
          {"/api", "GET, HEAD", "GET /api lists the methods\n", false, false,
           &HttpRouter::AnswerApi}} {
  if (settings_.requestLog != nullptr) {
    routes_.push_back({"/log", "GET, HEAD", "GET /log?after=SEQ reads the requests' log lines\n",
                       false, false, &HttpRouter::AnswerLog});
  }
}

HttpAnswer HttpRouter::Refuse(Refusal why) {
  const Refused& refused = kRefusals[static_cast<std::size_t>(why)];
  HttpAnswer answer = Plain(refused.status, refused.text);
  if (refused.header.name != nullptr) {
    answer.headers.push_back(refused.header);
  }
  answer.closeConnection = refused.closeConnection;
  return answer;
}

const HttpRouter::Route* HttpRouter::RouteOf(std::string_view path) const {
  for (const Route& route : routes_) {
    if (route.path == path) {
      return &route;
    }
  }
  return nullptr;
}

bool HttpRouter::CallsModules(const HttpRequestHead& head) const {
  const Route* route = RouteOf(head.path);
  return route != nullptr && route->callsModules;
}

bool HttpRouter::IsConsoleFileRequest(const HttpRequestHead& head) const {
  return settings_.consoleDir && IsGet(head.method) && RouteOf(head.path) == nullptr;
}

std::optional<HttpAnswer> HttpRouter::Admit(const HttpRequestHead& head) const {
  // The page's files hold no secret: a browser on another machine loads them and then asks for
  // the token that every API request carries.
  if (settings_.token && !IsConsoleFileRequest(head) &&
      !AuthorizationCarries(head.authorization, *settings_.token)) {
    // Whether a token came is all that a refusal tells: nothing of the token itself. The body is
    // never read.
    HttpAnswer answer =
        head.authorization.empty()
            ? WithHeader(Plain(401, "an access token is needed: Authorization: Bearer TOKEN\n"),
                         "WWW-Authenticate", "Bearer")
            : WithHeader(Plain(401, "the access token was refused: it is not this host's token\n"),
                         "WWW-Authenticate", R"(Bearer error="invalid_token")");
    answer.closeConnection = true;
    return answer;
  }
  if (!settings_.token && !IsLoopbackHostName(head.host)) {
    return Plain(403, "this host serves requests for localhost only\n");
  }
  // A body that no answer reads would only hold the connection of a client that needs no token
  // for it (the console's files).
  if (IsGet(head.method) && AnnouncesBody(head)) {
    HttpAnswer answer = Plain(400, "a GET or HEAD request takes no body\n");
    answer.closeConnection = true;
    return answer;
  }
  if (head.contentLength && *head.contentLength > kMaxBodySize) {
    return Refuse(Refusal::kPayloadTooLarge);
  }
  if (const Route* route = RouteOf(head.path)) {
    if (!Allows(route->allow, head.method)) {
      return WithHeader(Plain(405, route->use), "Allow", route->allow);
    }
    if (route->takesJson && !IsJsonContentType(head.contentType)) {
      return Plain(415, "send the JSON-RPC request as Content-Type: application/json\n");
    }
    return std::nullopt;
  }
  if (!IsGet(head.method) || !settings_.consoleDir) {
    return Plain(404, "not found: POST /rpc serves JSON-RPC, GET /api lists the methods\n");
  }
  return std::nullopt;
}

HttpAnswer HttpRouter::Answer(const HttpRequestHead& head, std::string_view body,
                              std::string buffer, std::function<bool()> clientGone) const {
  if (const Route* route = RouteOf(head.path)) {
    return (this->*route->answer)(head, body, buffer, clientGone);
  }
  return AnswerConsole(head.path);
}

HttpAnswer HttpRouter::AnswerRpc(const HttpRequestHead& /*head*/, std::string_view body,
                                 std::string& buffer, std::function<bool()>& clientGone) const {
  std::string text = AnswerBody(body, dispatch_, std::move(buffer),
                                BatchBounds{settings_.batchTime, std::move(clientGone)});
  if (text.empty()) {
    return HttpAnswer{204, nullptr, std::move(text), {}, false};
  }
  return HttpAnswer{200, kJson, std::move(text), {}, false};
}

HttpAnswer HttpRouter::AnswerApi(const HttpRequestHead& /*head*/, std::string_view /*body*/,
                                 std::string& /*buffer*/,
                                 std::function<bool()>& /*clientGone*/) const {
  return HttpAnswer{200, kJson, apiDescription_, {}, false};
}

HttpAnswer HttpRouter::AnswerLog(const HttpRequestHead& head, std::string_view /*body*/,
                                 std::string& /*buffer*/,
                                 std::function<bool()>& /*clientGone*/) const {
  const std::optional<std::uint64_t> sequence = SequenceNumber(head.after);
  if (!sequence) {
    return Plain(400, "GET /log?after=SEQ takes a sequence number\n");
  }
  return HttpAnswer{200, kJson, WriteJson(settings_.requestLog->After(*sequence)), {}, false};
}

HttpAnswer HttpRouter::AnswerConsole(std::string_view path) const {
  std::optional<ConsoleFile> file;
  if (settings_.consoleDir) {
    file = ReadConsoleFile(*settings_.consoleDir, path);
  }
  if (!file) {
    return Plain(404, "not found\n");
  }
  // The content is moved out, but the content type is handed on as a bare pointer, so its text
  // must outlive `file`.
  return HttpAnswer{200, file->contentType, std::move(file->content), kConsoleHeaders, false};
}

}  // namespace webapihost
