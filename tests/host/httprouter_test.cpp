// What the host answers to HTTP requests, without a socket: access checks, routes and limits.
#include "httprouter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "jsonvalues.h"
#include "methodcall.h"
#include "tempdir.h"

namespace {

using webapihost::HttpAnswer;
using webapihost::HttpRequestHead;
using webapihost::HttpRouter;
using webapihost::RouterSettings;

constexpr const char* kToken = "0123456789abcdef-token";
const std::string kJsonType = "application/json";

void Echo(TALU::APIRequest*, TALU::APIResponse* response) { response->SetSuccess(Json::Value(1)); }

webapihost::ServedMethods OneMethod() {
  const APIMethodEntry rows[] = {{"T", 1, "echo", &Echo}, {nullptr, 0, nullptr, nullptr}};
  webapihost::ServedMethods table;
  table.AddRows(rows, "module");
  return table;
}

webapihost::Dispatcher DispatcherOf(const webapihost::ServedMethods& table) {
  return [&table](const webapihost::RequestName& request, Json::Value params) {
    return webapihost::CallByName(table, request, std::move(params), nullptr);
  };
}

HttpRequestHead Post(std::string_view path = "/rpc") {
  return HttpRequestHead{"POST", path, "127.0.0.1:8080", "", kJsonType, std::nullopt, "", ""};
}

HttpRequestHead Get(std::string_view path) {
  return HttpRequestHead{"GET", path, "localhost:8080", "", "", std::nullopt, "", ""};
}

// The status of a request: the refusal's, or that of the answer with an empty body.
int StatusOf(const HttpRouter& router, const HttpRequestHead& head) {
  if (auto refusal = router.Admit(head)) {
    return refusal->status;
  }
  return router.Answer(head, R"({"jsonrpc": "2.0", "method": "T.echo", "id": 1})").status;
}

struct Case {
  const char* name;
  bool withToken;
  HttpRequestHead head;
  int status;
};

void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

HttpRequestHead With(HttpRequestHead head, void (*change)(HttpRequestHead&)) {
  change(head);
  return head;
}

class Requests : public ::testing::TestWithParam<Case> {};

TEST_P(Requests, GetTheirStatus) {
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  if (GetParam().withToken) {
    settings.token = kToken;
  }
  const HttpRouter router(table, DispatcherOf(table), settings);
  EXPECT_EQ(StatusOf(router, GetParam().head), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    HttpRouter, Requests,
    ::testing::Values(
        Case{"RpcCall", false, Post(), 200}, Case{"ApiList", false, Get("/api"), 200},
        Case{"ApiListHead", false, With(Get("/api"), [](auto& h) { h.method = "HEAD"; }), 200},
        Case{"RpcByGet", false, Get("/rpc"), 405}, Case{"ApiByPost", false, Post("/api"), 405},
        Case{"UnknownPath", false, Get("/nothing"), 404},
        Case{"RootWithoutConsole", false, Get("/"), 404},
        Case{"JsonWithCharset", false,
             With(Post(), [](auto& h) { h.contentType = "Application/JSON; charset=utf-8"; }), 200},
        Case{"FormPost", false,
             With(Post(), [](auto& h) { h.contentType = "application/x-www-form-urlencoded"; }),
             415},
        Case{"TextPost", false, With(Post(), [](auto& h) { h.contentType = "text/plain"; }), 415},
        Case{"NoContentType", false, With(Post(), [](auto& h) { h.contentType = ""; }), 415},
        Case{"BodyAtTheLimit", false,
             With(Post(), [](auto& h) { h.contentLength = webapihost::kMaxBodySize; }), 200},
        Case{"BodyOverTheLimit", false,
             With(Post(), [](auto& h) { h.contentLength = webapihost::kMaxBodySize + 1; }), 413},
        Case{"HostIpv6Loopback", false, With(Post(), [](auto& h) { h.host = "[::1]:9"; }), 200},
        Case{"HostOtherLoopback", false, With(Post(), [](auto& h) { h.host = "127.8.9.1"; }), 200},
        Case{"HostLocalhostNoPort", false, With(Post(), [](auto& h) { h.host = "LocalHost"; }),
             200},
        Case{"HostOfAWebSite", false, With(Post(), [](auto& h) { h.host = "evil.example:80"; }),
             403},
        Case{"HostLooksLikeLoopback", false,
             With(Post(), [](auto& h) { h.host = "127.0.0.1.evil.example"; }), 403},
        Case{"HostLocalhostSuffix", false,
             With(Post(), [](auto& h) { h.host = "localhost.evil.example"; }), 403},
        Case{"HostOtherAddress", false, With(Post(), [](auto& h) { h.host = "10.0.0.1:80"; }), 403},
        Case{"HostIpv6Other", false, With(Post(), [](auto& h) { h.host = "[::2]:80"; }), 403},
        Case{"HostIpv6LoopbackNoPort", false, With(Post(), [](auto& h) { h.host = "[::1]"; }), 200},
        Case{"HostIpv6LoopbackThenAName", false,
             With(Post(), [](auto& h) { h.host = "[::1]evil.example"; }), 403},
        Case{"HostIpv6LoopbackThenANameAndPort", false,
             With(Post(), [](auto& h) { h.host = "[::1]x:80"; }), 403},
        Case{"HostIpv6LoopbackPortThenAName", false,
             With(Post(), [](auto& h) { h.host = "[::1]:80.evil.example"; }), 403},
        Case{"HostIpv6LoopbackEmptyPort", false, With(Post(), [](auto& h) { h.host = "[::1]:"; }),
             403},
        Case{"HostIpv6LoopbackTwoPorts", false,
             With(Post(), [](auto& h) { h.host = "[::1]:80:80"; }), 403},
        Case{"HostLocalhostPortThenAName", false,
             With(Post(), [](auto& h) { h.host = "localhost:80@evil.example"; }), 403},
        Case{"NoToken", true, Post(), 401}, Case{"NoTokenForTheList", true, Get("/api"), 401},
        Case{"RightToken", true,
             With(Post(), [](auto& h) { h.authorization = "Bearer 0123456789abcdef-token"; }), 200},
        Case{"RightTokenAnyHost", true,
             With(Post(),
                  [](auto& h) {
                    h.authorization = "bearer 0123456789abcdef-token";
                    h.host = "device.example";
                  }),
             200},
        Case{"WrongToken", true,
             With(Post(), [](auto& h) { h.authorization = "Bearer 0123456789abcdef-tokem"; }), 401},
        Case{"TokenPrefix", true,
             With(Post(), [](auto& h) { h.authorization = "Bearer 0123456789abcdef"; }), 401},
        Case{"TokenWithMore", true,
             With(Post(), [](auto& h) { h.authorization = "Bearer 0123456789abcdef-token2"; }),
             401},
        Case{"TokenWithoutScheme", true,
             With(Post(), [](auto& h) { h.authorization = "0123456789abcdef-token"; }), 401},
        Case{"BasicScheme", true,
             With(Post(), [](auto& h) { h.authorization = "Basic 0123456789abcdef-token"; }), 401},
        Case{"TooLargeWithoutTokenIsUnauthorized", true,
             With(Post(), [](auto& h) { h.contentLength = webapihost::kMaxBodySize + 1; }), 401},
        Case{"GetWithABody", false, With(Get("/api"), [](auto& h) { h.contentLength = 1; }), 400},
        Case{"GetWithAnEmptyBody", false, With(Get("/api"), [](auto& h) { h.contentLength = 0; }),
             200},
        Case{"HeadWithAChunkedBody", false,
             With(Get("/api"),
                  [](auto& h) {
                    h.method = "HEAD";
                    h.transferEncoding = "chunked";
                  }),
             400},
        // Refused as a client first: the answer tells a refused client nothing else.
        Case{"GetWithABodyWithoutTokenIsUnauthorized", true,
             With(Get("/index.html"), [](auto& h) { h.contentLength = 1048575; }), 401},
        Case{"GetWithABodyFromAnotherHostIsForbidden", false,
             With(Get("/api"),
                  [](auto& h) {
                    h.host = "example.com";
                    h.contentLength = 1;
                  }),
             403}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRouter, AnswersRpcWithJsonOrNoContentForNotifications) {
  const webapihost::ServedMethods table = OneMethod();
  const HttpRouter router(table, DispatcherOf(table), RouterSettings{});

  const HttpAnswer call =
      router.Answer(Post(), R"({"jsonrpc": "2.0", "method": "T.echo", "id": 1})");
  EXPECT_EQ(call.contentType, kJsonType);
  EXPECT_EQ(Parsed(call.body)["result"], Json::Value(1));

  const HttpAnswer notification =
      router.Answer(Post(), R"({"jsonrpc": "2.0", "method": "T.echo"})");
  EXPECT_EQ(notification.status, 204);
  EXPECT_EQ(notification.body, "");
}

TEST(HttpRouter, ListsTheTableAtApi) {
  const webapihost::ServedMethods table = OneMethod();
  const HttpRouter router(table, DispatcherOf(table), RouterSettings{});
  EXPECT_EQ(Parsed(router.Answer(Get("/api"), "").body), table.Describe());
}

TEST(HttpRouter, RefusalsSayWhatToSend) {
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  settings.token = kToken;
  const HttpRouter router(table, DispatcherOf(table), settings);
  const auto refusal = router.Admit(Post());
  ASSERT_TRUE(refusal);
  ASSERT_EQ(refusal->headers.size(), 1u);
  EXPECT_STREQ(refusal->headers[0].name, "WWW-Authenticate");
  EXPECT_STREQ(refusal->headers[0].value, "Bearer");
  EXPECT_EQ(refusal->body.find(kToken), std::string::npos);
  // A client without the token holds no connection: a body it announced is never read.
  EXPECT_TRUE(refusal->closeConnection);
  EXPECT_TRUE(HttpRouter::Refuse(HttpRouter::Refusal::kPayloadTooLarge).closeConnection);
}

// A client that sent a token learns that it was refused, one that sent none that one is needed;
// neither learns anything of the token.
TEST(HttpRouter, TellsAWrongTokenFromAMissingOne) {
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  settings.token = kToken;
  const HttpRouter router(table, DispatcherOf(table), settings);
  const auto refusalOf = [&router](std::string_view authorization) {
    HttpRequestHead head = Post();
    head.authorization = authorization;
    const auto refusal = router.Admit(head);
    EXPECT_TRUE(refusal && refusal->status == 401) << authorization;
    return refusal ? refusal->body + refusal->headers.at(0).value : std::string();
  };
  const std::string missing = refusalOf("");
  EXPECT_EQ(missing, "an access token is needed: Authorization: Bearer TOKEN\nBearer");
  for (const char* wrong : {"Bearer 0123456789abcdef-tokem", "Bearer 0123456789abcdef",
                            "Basic 0123456789abcdef-token", "0123456789abcdef-token"}) {
    const std::string refused = refusalOf(wrong);
    EXPECT_EQ(refused,
              "the access token was refused: it is not this host's token\n"
              "Bearer error=\"invalid_token\"")
        << wrong;
  }
}

// The page's files hold no secret and must load on another machine, where it asks for the token.
TEST(HttpRouter, WithATokenServesTheConsoleFilesOpenlyAndKeepsTheApiBehindIt) {
  TempDir folder;
  ReplaceFile(folder.File("index.html"), "<p>console</p>");
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  settings.token = kToken;
  settings.consoleDir = folder.Path();
  const HttpRouter router(table, DispatcherOf(table), settings);
  const auto remote = [](HttpRequestHead head) {
    head.host = "192.0.2.7:8080";
    return head;
  };

  EXPECT_EQ(StatusOf(router, remote(Get("/"))), 200);
  EXPECT_EQ(StatusOf(router, remote(Get("/index.html"))), 200);
  EXPECT_EQ(StatusOf(router, remote(Get("/missing.js"))), 404);
  for (const HttpRequestHead& head :
       {Post(), Get("/rpc"), Get("/api"), With(Get("/api"), [](auto& h) { h.method = "HEAD"; }),
        Post("/"), Post("/index.html")}) {
    const auto refusal = router.Admit(remote(head));
    ASSERT_TRUE(refusal) << head.method << " " << head.path;
    EXPECT_EQ(refusal->status, 401) << head.method << " " << head.path;
    EXPECT_EQ(refusal->body, "an access token is needed: Authorization: Bearer TOKEN\n");
  }
}

TEST(HttpRouter, ServesTheConsoleFolderAndNothingOutsideIt) {
  TempDir folder;
  ReplaceFile(folder.File("index.html"), "<p>console</p>");
  ReplaceFile(folder.File("app.js"), "run()");
  ReplaceFile(folder.File(".secret.js"), "hidden");
  ReplaceFile(folder.File("notes.txt"), "no kind of its own");
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  settings.consoleDir = folder.Path();
  const HttpRouter router(table, DispatcherOf(table), settings);

  const HttpAnswer index = router.Answer(Get("/"), "");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<p>console</p>");
  EXPECT_STREQ(index.contentType, "text/html; charset=utf-8");
  std::string headers;
  for (const webapihost::HttpHeader& header : index.headers) {
    headers += std::string(header.name) + ": " + header.value + "\n";
  }
  EXPECT_NE(headers.find("X-Frame-Options: DENY\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("frame-ancestors 'none'"), std::string::npos) << headers;
  EXPECT_EQ(router.Answer(Get("/app.js"), "").body, "run()");
  for (const char* path : {"/.secret.js", "/notes.txt", "/../index.html", "/./app.js", "//app.js",
                           "/missing.js", "/app.js/", "app.js"}) {
    EXPECT_EQ(router.Answer(Get(path), "").status, 404) << path;
  }
}

}  // namespace

namespace {

// The request log holds what modules said about requests: it is the API's, behind the token,
// even where the console's files are served openly.
TEST(HttpRouter, ServesTheRequestLogAfterASequenceNumberBehindTheToken) {
  TempDir folder;
  ReplaceFile(folder.File("index.html"), "<p>console</p>");
  webapihost::RequestLog log;
  log.Add(webapihost::RequestName{"T.echo", Json::Value(1), std::nullopt}, "first");
  log.Add(webapihost::RequestName{"T.echo", Json::Value(2), std::nullopt}, "second");
  const webapihost::ServedMethods table = OneMethod();
  RouterSettings settings;
  settings.token = kToken;
  settings.consoleDir = folder.Path();
  settings.requestLog = &log;
  const HttpRouter router(table, DispatcherOf(table), settings);
  const auto authorized = [](HttpRequestHead head, std::string_view after) {
    head.authorization = "Bearer 0123456789abcdef-token";
    head.after = after;
    return head;
  };

  EXPECT_EQ(StatusOf(router, Get("/log")), 401);
  const HttpRequestHead afterFirst = authorized(Get("/log"), "1");
  ASSERT_FALSE(router.Admit(afterFirst));
  const HttpAnswer answer = router.Answer(afterFirst, "");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, kJsonType);
  const Json::Value lines = Parsed(answer.body)["lines"];
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["text"], "second");
  EXPECT_EQ(router.Answer(authorized(Get("/log"), ""), "").body,
            webapihost::WriteJson(log.After(0)));
  for (const char* after : {"x", "-1", "1.5", "99999999999999999999"}) {
    EXPECT_EQ(router.Answer(authorized(Get("/log"), after), "").status, 400) << after;
  }
  EXPECT_EQ(StatusOf(router, authorized(Post("/log"), "")), 405);
}

TEST(HttpRouter, ServesNoRequestLogWhereItHasNone) {
  const webapihost::ServedMethods table = OneMethod();
  const HttpRouter router(table, DispatcherOf(table), RouterSettings{});
  EXPECT_EQ(StatusOf(router, Get("/log")), 404);
}

}  // namespace
