// HTTP requests answered by the development host's router, as its server does but without a
// socket, the module's methods served with the fake modem service library behind it. The input is
// a request as its text reads ("METHOD PATH HTTP/1.1", header lines, a blank line, the body), so
// that the corpus stays readable; an "X-Repeat-Body: N" header repeats the body N times, which
// reaches a body past the host's limit. Each request is answered with and without an access
// token and a console folder. Every answer must have a status the host sends, the headers its
// status needs, and a body of its content type: a console file only as it lies in the folder, and
// at /rpc JSON-RPC 2.0 answers in strict UTF-8 that match the request's ids and notifications.
// Where a token is set, a request without it gets nothing but the console's files; where none
// is, a request for another host name gets nothing at all.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakemodemservice.h"
#include "fuzzcheck.h"
#include "httprouter.h"
#include "ignoringcase.h"
#include "jsonrpc.h"
#include "jsonrpccheck.h"
#include "jsonsize.h"
#include "jsonwriter.h"
#include "methodcall.h"
#include "methodtable.h"
#include "servedmethods.h"
#include "syslogcapture.h"
#include "trimspaces.h"

namespace {

namespace fs = std::filesystem;

using webapihost::HttpAnswer;
using webapihost::HttpRequestHead;
using webapihost::HttpRouter;
using webapihost::RouterSettings;
using webapihost::TrimSpaces;

constexpr const char* kToken = "fuzzing-token-0123456789";

struct ConsoleFileSeed {
  const char* name;
  const char* content;
  bool served;  // of a served kind and a plain name
};

// The console folder's files; beside the folder lies one that no request may reach.
const ConsoleFileSeed kConsoleFiles[] = {
    {"index.html", "<!doctype html><title>console</title>", true},
    {"main.js", "export const main = 1;", true},
    {"console.css", "body { margin: 0 }", true},
    {"icons/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
    {"notes.txt", "of no served kind", false},
    {".hidden.js", "hidden", false},
};
constexpr const char* kOutsideFile = "outside.js";
constexpr const char* kLinkToOutside = "link.js";

struct Served {
  RouterSettings settings;
  HttpRouter router;
};

// Removed when the process ends normally; a crashed run leaves its few bytes in the temp folder.
struct ConsoleFolder {
  fs::path root;
  ConsoleFolder() {
    std::string pattern = (fs::temp_directory_path() / "fuzz_router.XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    root = pattern;
    fs::create_directories(Folder() / "icons");
    for (const ConsoleFileSeed& file : kConsoleFiles) {
      std::ofstream(Folder() / file.name) << file.content;
    }
    std::ofstream(root / kOutsideFile) << "outside the console folder";
    fs::create_symlink(root / kOutsideFile, Folder() / kLinkToOutside);
  }
  ~ConsoleFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  ConsoleFolder(const ConsoleFolder&) = delete;
  ConsoleFolder& operator=(const ConsoleFolder&) = delete;
  fs::path Folder() const { return root / "console"; }
};

const webapihost::ServedMethods& Table() {
  static const webapihost::ServedMethods table = [] {
    webapihost::ServedMethods made;
    made.AddRows(GetAPITable(), "libwebapi-USBModem.so");
    return made;
  }();
  return table;
}

// Two modems with data of each kind, so that the methods reach their answers.
fakes::ModemServiceScript Script() {
  fakes::ModemServiceScript script;
  script.modemIds = {"usb0", "m1"};
  script.modemTexts = {{"usb0", R"({"id": "usb0", "signal": 70})"}, {"m1", "[1, 2]"}};
  script.simTexts = {{"usb0", R"({"state": "ready", "pin_protected": true})"}};
  script.profileTexts = {{"usb0", R"({"apn": "internet", "mtu": 1500})"}};
  script.recordCalls = false;
  return script;
}

// With and without a token and a console: every combination.
std::vector<Served>& Routers() {
  static ConsoleFolder folder;
  static std::vector<Served> routers = [] {
    std::vector<Served> made;
    for (const bool token : {false, true}) {
      for (const bool console : {false, true}) {
        RouterSettings settings;
        if (token) {
          settings.token = kToken;
        }
        if (console) {
          settings.consoleDir = folder.Folder().string();
        }
        made.push_back(
            Served{settings, HttpRouter(
                                 Table(),
                                 [](const webapihost::RequestName& request, Json::Value params) {
                                   return webapihost::CallByName(Table(), request,
                                                                 std::move(params), nullptr);
                                 },
                                 settings)});
      }
    }
    return made;
  }();
  return routers;
}

struct Request {
  std::string method;
  std::string path;
  std::optional<std::string> host;
  std::optional<std::string> authorization;
  std::optional<std::string> contentType;
  std::optional<std::string> contentLength;
  size_t repeatBody = 1;
  std::string body;
};

std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// As the server reads a head: the request line, then "Name: value" lines up to a blank one. A
// header given twice keeps its first value; the rest of the input is the body.
Request ParseRequest(std::string_view text) {
  Request request;
  std::string_view line = TakeLine(text);
  const size_t methodEnd = line.find(' ');
  request.method = std::string(line.substr(0, methodEnd));
  if (methodEnd != std::string_view::npos) {
    line.remove_prefix(methodEnd + 1);
    request.path = std::string(line.substr(0, line.find(' ')));
  }
  const std::pair<const char*, std::optional<std::string>*> known[] = {
      {"Host", &request.host},
      {"Authorization", &request.authorization},
      {"Content-Type", &request.contentType},
      {"Content-Length", &request.contentLength},
  };
  while (!text.empty() && !(line = TakeLine(text)).empty()) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string value(TrimSpaces(line.substr(colon + 1)));
    for (const auto& [knownName, field] : known) {
      if (webapihost::EqualsIgnoringCase(name, knownName) && !*field) {
        *field = value;
      }
    }
    if (webapihost::EqualsIgnoringCase(name, "X-Repeat-Body")) {
      request.repeatBody =
          std::strtoul(value.c_str(), nullptr, 10) % (2 * webapihost::kMaxBodySize);
    }
  }
  request.body = std::string(text);
  return request;
}

// The server's reading of Content-Length: digits only, at most 18 of them.
std::optional<std::uint64_t> ContentLength(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
      text->size() > 18) {
    return std::nullopt;
  }
  return std::strtoull(text->c_str(), nullptr, 10);
}

HttpRequestHead HeadOf(const Request& request) {
  const auto view = [](const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
  };
  return HttpRequestHead{request.method,
                         request.path,
                         view(request.host),
                         view(request.authorization),
                         view(request.contentType),
                         ContentLength(request.contentLength),
                         {},
                         std::string_view()};
}

// What the server reads as the body: the declared length where the input has that much (it would
// wait for the rest), and the body repeated as asked.
std::string BodyOf(const Request& request, const HttpRequestHead& head) {
  std::string_view sent = request.body;
  if (head.contentLength && *head.contentLength < sent.size()) {
    sent = sent.substr(0, *head.contentLength);
  }
  if (sent.empty() || request.repeatBody == 0) {
    return std::string();
  }
  const size_t times = std::min(request.repeatBody, webapihost::kMaxBodySize / sent.size() + 1);
  std::string body;
  body.reserve(sent.size() * times);
  for (size_t i = 0; i < times; ++i) {
    body += sent;
  }
  return body;
}

// The router as the server drives it: admitted, then answered, or refused for a body that grew
// past the limit while it was read.
HttpAnswer Serve(const HttpRouter& router, const HttpRequestHead& head, const std::string& body) {
  if (std::optional<HttpAnswer> refusal = router.Admit(head)) {
    return std::move(*refusal);
  }
  if (body.size() > webapihost::kMaxBodySize) {
    return HttpRouter::Refuse(HttpRouter::Refusal::kPayloadTooLarge);
  }
  fakes::FakeModemService::Instance().Reset(Script());
  // The module's log lines would pile up, and libFuzzer would take each input for a leak and
  // search the whole heap for it.
  fakes::ClearLog();
  return router.Answer(head, body);
}

const char* HeaderValue(const HttpAnswer& answer, std::string_view name) {
  for (const webapihost::HttpHeader& header : answer.headers) {
    if (name == header.name) {
      return header.value;
    }
  }
  return nullptr;
}

bool IsConsolePath(const std::string& path) { return path != "/rpc" && path != "/api"; }

// The scheme's name in any case, one space, the token exactly.
bool CarriesToken(const Request& request) {
  const std::string_view scheme = "Bearer ";
  return request.authorization && request.authorization->size() > scheme.size() &&
         webapihost::EqualsIgnoringCase(request.authorization->substr(0, scheme.size()), scheme) &&
         request.authorization->substr(scheme.size()) == kToken;
}

// The host names of this machine's loopback, as a browser would write them.
bool NamesLoopback(const std::optional<std::string>& host) {
  if (!host || host->empty()) {
    return true;
  }
  std::string name = *host;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t port = name.front() == '[' ? name.find("]:") : name.find(':');
  if (port != std::string::npos) {
    name.resize(name.front() == '[' ? port + 1 : port);
  }
  return name == "localhost" || name == "[::1]" || name.compare(0, 4, "127.") == 0;
}

void CheckHeaders(const HttpAnswer& answer) {
  Require(
      answer.status == 200 || answer.status == 204 || (answer.status >= 400 && answer.status < 500),
      [&] { return "status " + std::to_string(answer.status); });
  Require((answer.status == 204) == (answer.contentType == nullptr),
          "a content type exactly where the answer is not 204");
  Require(answer.status != 204 || answer.body.empty(), "a body in a 204 answer");
  Require(answer.status != 405 || HeaderValue(answer, "Allow") != nullptr, "405 without Allow");
  Require(answer.status != 401 || HeaderValue(answer, "WWW-Authenticate") != nullptr,
          "401 without WWW-Authenticate");
  Require(answer.status != 413 || answer.closeConnection, "413 on a connection left open");
  Require(IsUtf8(answer.body) || answer.status == 200,
          [&] { return "an error text that is not UTF-8: " + answer.body; });
}

// A console answer is one of the folder's served files, as it lies there.
void CheckConsoleFile(const HttpAnswer& answer, const std::string& path) {
  std::string name = path.substr(1);
  if (name.empty()) {
    name = "index.html";
  }
  const auto served = [&](const ConsoleFileSeed& file) {
    return file.served && name == file.name && answer.body == file.content;
  };
  Require(std::any_of(std::begin(kConsoleFiles), std::end(kConsoleFiles), served),
          [&] { return "a console answer for " + path + ": " + answer.body; });
  Require(HeaderValue(answer, "Content-Security-Policy") != nullptr &&
              HeaderValue(answer, "X-Frame-Options") != nullptr,
          "a console file without its policy headers");
}

// The ids that a request's answers may carry: null, or those of its entries as the host writes
// them (bytes that are not UTF-8 become U+FFFD).
bool MayAnswerId(const Json::Value& request, const Json::Value& id) {
  if (id.isNull()) {
    return true;
  }
  const std::string written = webapihost::WriteJson(id);
  const auto carries = [&written](const Json::Value& entry) {
    return entry.isObject() && entry.isMember("id") &&
           webapihost::WriteJson(entry["id"]) == written;
  };
  if (!request.isArray()) {
    return carries(request);
  }
  return std::any_of(request.begin(), request.end(), carries);
}

// A notification that the host must run and not answer.
bool IsNotification(const Json::Value& entry) {
  return entry.isObject() && !entry.isMember("id") && entry["jsonrpc"] == "2.0" &&
         entry["method"].isString();
}

// A call that the host must answer.
bool IsCall(const Json::Value& entry) {
  return entry.isObject() && entry.isMember("id") &&
         (entry["id"].isString() || entry["id"].isNumeric() || entry["id"].isNull()) &&
         entry["jsonrpc"] == "2.0" && entry["method"].isString();
}

void CheckJsonRpc(const HttpAnswer& answer, const std::string& body) {
  Json::Value request;
  const bool parsed = webapihost::ParseJson(body, request);
  const bool batch = parsed && request.isArray() && !request.empty() &&
                     request.size() <= webapihost::kMaxBatchEntries;
  const bool notificationsOnly =
      parsed && (batch ? std::all_of(request.begin(), request.end(), IsNotification)
                       : IsNotification(request));
  Require((answer.status == 204) == notificationsOnly,
          [&] { return "a 204 answer exactly to notifications: " + body; });
  if (answer.status == 204) {
    return;
  }
  const Json::Value reply = CheckJsonBody(answer.body);
  Require(IsUtf8(answer.body), "an answer that is not UTF-8");
  if (reply.isArray()) {
    Require(batch && reply.size() <= request.size(),
            [&] { return "a batch answer to " + body + ": " + answer.body; });
    Require(static_cast<Json::ArrayIndex>(std::count_if(request.begin(), request.end(), IsCall)) <=
                reply.size(),
            [&] { return "a call of the batch left unanswered: " + answer.body; });
  } else {
    Require(!batch || reply["id"].isNull(), "one answer to a batch, not an error of the whole");
    // A batch past its bound is refused at its entry past the bound, the rest of it never read.
    const bool pastBatchBound =
        strictjson::MeasureJson(body, webapihost::kMaxJsonValues, webapihost::kMaxBatchEntries)
            .topEntries > webapihost::kMaxBatchEntries;
    Require(parsed || reply["error"]["code"] == (pastBatchBound ? -32600 : -32700),
            "no parse error for a body that is none");
  }
  for (const Json::Value& response : reply.isArray() ? reply : Json::Value(Json::arrayValue)) {
    Require(parsed && MayAnswerId(request, response["id"]),
            [&] { return "an id the request does not carry: " + answer.body; });
  }
  if (!reply.isArray()) {
    Require(!parsed || MayAnswerId(request, reply["id"]),
            [&] { return "an id the request does not carry: " + answer.body; });
  }
}

void CheckAnswer(const Served& served, const Request& request, const std::string& body,
                 const HttpAnswer& answer) {
  CheckHeaders(answer);
  const bool refusedClient =
      served.settings.token ? !CarriesToken(request) : !NamesLoopback(request.host);
  const bool consoleFile = served.settings.consoleDir && IsConsolePath(request.path) &&
                           (request.method == "GET" || request.method == "HEAD");
  if (refusedClient && !(served.settings.token && consoleFile)) {
    Require(answer.status == (served.settings.token ? 401 : 403),
            [&] { return "a refused client answered " + std::to_string(answer.status); });
    return;
  }
  if (answer.status >= 400) {
    return;
  }
  if (request.path == "/rpc") {
    Require(request.method == "POST" && body.size() <= webapihost::kMaxBodySize,
            "/rpc answered to no POST or a body past the limit");
    CheckJsonRpc(answer, body);
  } else if (request.path == "/api") {
    const Json::Value rows = CheckJsonBody(answer.body);
    Require(rows.isArray() && IsApiDescription(rows[0]), "/api without the API description");
  } else {
    Require(consoleFile, [&] { return "a file answered at " + request.path; });
    CheckConsoleFile(answer, request.path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Request request = ParseRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  const HttpRequestHead head = HeadOf(request);
  const std::string body = BodyOf(request, head);
  std::vector<HttpAnswer> answers;
  for (const Served& served : Routers()) {
    answers.push_back(Serve(served.router, head, body));
    CheckAnswer(served, request, body, answers.back());
  }
  // The token decides who is served, never what: where both settings serve, the answers agree.
  for (size_t withoutToken = 0; withoutToken < 2; ++withoutToken) {
    const HttpAnswer& open = answers[withoutToken];
    const HttpAnswer& guarded = answers[withoutToken + 2];
    const auto refused = [](int status) { return status == 401 || status == 403; };
    Require(refused(open.status) || refused(guarded.status) ||
                (open.status == guarded.status && open.body == guarded.body),
            [&] { return "the token changes the answer: " + open.body + " | " + guarded.body; });
  }
  return 0;
}
