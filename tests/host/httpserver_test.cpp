// The libmicrohttpd server on loopback: requests as bytes on the wire, the answers' heads read.
#include "httpserver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "httprouter.h"
#include "listenaddress.h"
#include "tempdir.h"

namespace {

using std::string_literals::operator""s;
using webapihost::CallOutcome;

void Echo(TALU::APIRequest*, TALU::APIResponse* response) { response->SetSuccess(Json::Value(1)); }

// The head of the answer to the bytes, as far as it came within a few seconds.
std::string AnswerHead(const webapihost::ListenAddress& to, const std::string& request) {
  const int fd = ::socket(to.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length), 0);
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[4096];
  pollfd waiting{fd, POLLIN, 0};
  while (answer.find("\r\n\r\n") == std::string::npos && ::poll(&waiting, 1, 5000) == 1) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer.substr(0, answer.find("\r\n\r\n"));
}

// The value of a header of the head, or "(none)".
std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::size_t start = head.find("\r\n" + name + ": ");
  if (start == std::string::npos) {
    return "(none)";
  }
  const std::size_t value = start + name.size() + 4;
  return head.substr(value, head.find("\r\n", value) - value);
}

class HttpServer : public ::testing::Test {
 protected:
  HttpServer() {
    const APIMethodEntry rows[] = {{"T", 1, "echo", &Echo}, {nullptr, 0, nullptr, nullptr}};
    table.AddRows(rows, "module");
    ReplaceFile(console.File("index.html"), "<p>console</p>");
    webapihost::RouterSettings settings;
    settings.consoleDir = console.Path();
    router = std::make_unique<webapihost::HttpRouter>(
        table,
        [](const webapihost::RequestName& request, const Json::Value&) -> CallOutcome {
          if (request.method == "T.overflow") {
            throw std::length_error("basic_string::_M_create");
          }
          return CallOutcome{CallOutcome::Kind::kSuccess, 0, Json::Value(1)};
        },
        settings);
    const int listener = webapihost::OpenListener(webapihost::ResolveListenAddress("127.0.0.1:0"));
    address = webapihost::ResolveListenAddress(webapihost::DescribeListener(listener));
    // Timeouts far above the wait for an answer: a request that hangs shows.
    server = std::make_unique<webapihost::HttpServer>(
        *router, listener, webapihost::ServerSettings{2, 60, 60, 60, 16, 16, 2, 4});
  }

  TempDir console;
  webapihost::ServedMethods table;
  std::unique_ptr<webapihost::HttpRouter> router;
  webapihost::ListenAddress address{};
  std::unique_ptr<webapihost::HttpServer> server;
};

// A request line and a Content-Length of the text given, without the body it announces.
std::string LengthOnly(const std::string& requestLine, const std::string& length) {
  return requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + length + "\r\n\r\n";
}

// A connection to the server on which the bytes were sent.
int Sent(const webapihost::ListenAddress& to, const std::string& bytes) {
  const int fd = ::socket(to.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length), 0);
  EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  return fd;
}

// Whether the server has ended the connection within the wait.
bool Ended(int fd, int waitMilliseconds) {
  pollfd waiting{fd, POLLIN, 0};
  char byte;
  return ::poll(&waiting, 1, waitMilliseconds) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST_F(HttpServer, ANewcomerEndsTheConnectionThatHasWaitedLongestForAHead) {
  struct Case {
    const char* name;
    unsigned maxConnections, perAddress;
  };
  const Case cases[] = {{"the address is full", 16, 8}, {"the host is full", 8, 16}};
  for (const Case& c : cases) {
    const int listener = webapihost::OpenListener(webapihost::ResolveListenAddress("127.0.0.1:0"));
    const webapihost::ListenAddress to =
        webapihost::ResolveListenAddress(webapihost::DescribeListener(listener));
    // One lane, which accepts the connections in the order they came.
    const webapihost::HttpServer full(
        *router, listener,
        webapihost::ServerSettings{1, 60, 60, 60, c.maxConnections, c.perAddress, 2, 4});
    // The oldest of all, but sending its body: it is not the one to end. Its head is read once
    // the server asks for the body.
    const int sendingBody =
        Sent(to,
             "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             "Content-Length: 10\r\nExpect: 100-continue\r\n\r\n");
    char continued[64] = {};
    pollfd waiting{sendingBody, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 5000), 1) << c.name;
    ASSERT_GT(::recv(sendingBody, continued, sizeof continued - 1, 0), 0) << c.name;
    ASSERT_EQ(std::string(continued).substr(0, 12), "HTTP/1.1 100") << continued;
    ASSERT_EQ(::send(sendingBody, "{", 1, MSG_NOSIGNAL), 1);
    std::vector<int> slowHeads;
    slowHeads.reserve(20);
    for (int i = 0; i < 20; ++i) {
      slowHeads.push_back(Sent(to, "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    EXPECT_EQ(AnswerHead(to, "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK")
        << c.name;
    EXPECT_TRUE(Ended(slowHeads.front(), 5000)) << c.name << ": the longest waiting";
    // Those past the limit were on trial, and their heads never came whole: the newest of those
    // let in beside the body's connection is the one to look at.
    const unsigned admitted = std::min(c.maxConnections, c.perAddress) - 1;
    EXPECT_FALSE(Ended(slowHeads[admitted - 1], 100)) << c.name << ": the newest slow head let in";
    EXPECT_FALSE(Ended(sendingBody, 100)) << c.name;
    for (const int fd : slowHeads) {
      ::close(fd);
    }
    ::close(sendingBody);
  }
}

TEST_F(HttpServer, LibmicrohttpdsLinesGoToItsLogBoundedNotToStderr) {
  std::vector<std::string> lines;
  ::testing::internal::CaptureStderr();
  {
    const int listener = webapihost::OpenListener(webapihost::ResolveListenAddress("127.0.0.1:0"));
    const webapihost::ListenAddress to =
        webapihost::ResolveListenAddress(webapihost::DescribeListener(listener));
    webapihost::ServerSettings settings{2, 60, 60, 60, 16, 16, 2, 4};
    settings.libraryLog = [&lines](const std::string& line) { lines.push_back(line); };
    const webapihost::HttpServer logging(*router, listener, settings);
    // libmicrohttpd logs each line of a head without a colon, and answers 400.
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(
          AnswerHead(to, "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nNo colon\r\n\r\n").substr(0, 12),
          "HTTP/1.1 400");
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("400"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "the line before came 29 times more");
}

// Two clients of their own keys need two loopback addresses that count apart: IPv4's and ::1, which
// one listener reaches only on the IPv6 wildcard. Only loopback connects to it.
TEST_F(HttpServer, AClientAtItsShareEndsItsOwnWaitingConnectionNotAnothersOlderOne) {
  int listener = -1;
  try {
    listener = webapihost::OpenListener(webapihost::ResolveListenAddress("[::]:0"));
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 wildcard listener here: " << e.what();
  }
  const std::string described = webapihost::DescribeListener(listener);
  const std::string port = described.substr(described.rfind(':') + 1);
  const webapihost::ListenAddress ipv4 = webapihost::ResolveListenAddress("127.0.0.1:" + port);
  const webapihost::ListenAddress ipv6 = webapihost::ResolveListenAddress("[::1]:" + port);
  // One lane, which accepts the connections in the order they came.
  const webapihost::HttpServer shared(*router, listener,
                                      webapihost::ServerSettings{1, 60, 60, 60, 16, 4, 2, 4});
  const std::string slowHead = "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // The longest waiting of all, but of another client.
  const int other = Sent(ipv4, slowHead);
  std::vector<int> own;
  own.reserve(4);
  for (int i = 0; i < 4; ++i) {
    own.push_back(Sent(ipv6, slowHead));
  }
  EXPECT_EQ(AnswerHead(ipv6, "GET /api HTTP/1.1\r\nHost: [::1]\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
  EXPECT_TRUE(Ended(own.front(), 5000)) << "the client's own longest waiting";
  EXPECT_FALSE(Ended(other, 100)) << "the other client's";
  EXPECT_EQ(AnswerHead(ipv4, "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
  for (const int fd : own) {
    ::close(fd);
  }
  ::close(other);
}

struct Exchange {
  const char* name;
  std::string request;
  std::string statusLine;
  // Headers of the answer, each with a text that its value must hold.
  std::vector<std::pair<std::string, std::string>> headers;
};

void PrintTo(const Exchange& value, std::ostream* out) { *out << value.name; }

class HttpExchanges : public HttpServer, public ::testing::WithParamInterface<Exchange> {};

TEST_P(HttpExchanges, AnswerPromptlyAndTheServerGoesOn) {
  const std::string head = AnswerHead(address, GetParam().request);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), GetParam().statusLine) << head;
  for (const auto& [name, holds] : GetParam().headers) {
    EXPECT_NE(HeaderValue(head, name).find(holds), std::string::npos) << name << "\n" << head;
  }
  EXPECT_EQ(AnswerHead(address, "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
            "HTTP/1.1 200 OK");
}

std::string Rpc(const std::string& method, const std::string& headers = "") {
  const std::string body = R"({"jsonrpc": "2.0", "method": ")" + method + R"(", "id": 1})";
  return "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A POST of a body with the transfer coding given; the body is to follow.
std::string Coded(const std::string& coding) {
  return "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: " +
         coding + "\r\n\r\n";
}

// Chunks of 64 KiB holding this many bytes of body, and no last chunk.
std::string ChunksOf(std::size_t bytes) {
  std::string chunks;
  for (std::size_t sent = 0; sent < bytes; sent += 0x10000) {
    chunks += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  }
  return chunks;
}

std::string ManyQueryParameters(int count, std::size_t pathLength = 0) {
  std::string path = "/api?" + std::string(pathLength, 'x');
  for (int i = 0; i < count; ++i) {
    path += "&a=1";
  }
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    HttpServer, HttpExchanges,
    ::testing::Values(
        Exchange{"Rpc", Rpc("T.echo"), "HTTP/1.1 200 OK", {{"Content-Type", "application/json"}}},
        Exchange{"FaultOfTheHost", Rpc("T.overflow"), "HTTP/1.1 500 Internal Server Error", {}},
        Exchange{
            "ConsoleForbidsFraming",
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "HTTP/1.1 200 OK",
            {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}}},
        Exchange{"TwoHosts",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {}},
        Exchange{"TwoHostsInOtherCase",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nhOST: 127.0.0.1\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {}},
        Exchange{"LengthBesideChunked",
                 "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {}},
        Exchange{
            "TwoLengths", Rpc("T.echo", "Content-Length: 2\r\n"), "HTTP/1.1 400 Bad Request", {}},
        Exchange{"GetWithABodyNotSent",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        // A length the host reads otherwise than libmicrohttpd would hide a body from the
        // host's rules: refused before any body is read, with no body sent here.
        Exchange{"LengthWithLeadingZeros",
                 LengthOnly("POST /rpc", "0000000000000000000100"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"GetWithLeadingZerosInItsLength",
                 LengthOnly("GET /api", "0000000000000000000100"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"LengthWithOneLeadingZero",
                 LengthOnly("POST /rpc", "05"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"LengthOfTwentyDigits",
                 LengthOnly("POST /rpc", "10000000000000000000"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"LengthNotDigits",
                 LengthOnly("POST /rpc", "1e2"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"LengthOfTwoValues",
                 LengthOnly("POST /rpc", "5, 5"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"LengthEmpty",
                 LengthOnly("POST /rpc", ""),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        // A head that another server could read with other framing: refused at once, without
        // reading what follows as a request of its own.
        Exchange{"SpaceBeforeTheColon",
                 "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length : 2\r\n\r\n{}GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"FoldedLength",
                 "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: 2\r\n 6\r\n\r\n{}GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"FoldedOtherHeader",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: a\r\n\tb\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"NulInTheLength",
                 LengthOnly("POST /rpc", "5\0"s),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"NulInAValue",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: a\0b\r\n\r\n"s,
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"SpacesAroundValues",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept:\t a  \r\nX:\r\nZ: \t\r\n\r\n",
                 "HTTP/1.1 200 OK",
                 {}},
        Exchange{"LineFeedsAlone",
                 "GET /api HTTP/1.1\nHost: 127.0.0.1\nX: y\n\n",
                 "HTTP/1.1 200 OK",
                 {}},
        // Where a NUL may stand for a carriage return, every line ends as the request line does.
        Exchange{"LineEndsMixed",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\nX: y\r\n\r\n",
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"NulAtTheEndOfALine",
                 "GET /api HTTP/1.1\r\nHost: 127.0.0.1\0\r\nX: y\r\n\r\n"s,
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"ChunkedTwice",
                 Coded("chunked, chunked"),
                 "HTTP/1.1 501 Not Implemented",
                 {{"Connection", "close"}}},
        Exchange{"GzipChunked",
                 Coded("gzip, chunked"),
                 "HTTP/1.1 501 Not Implemented",
                 {{"Connection", "close"}}},
        Exchange{"NotQuiteChunked",
                 Coded("xchunked"),
                 "HTTP/1.1 501 Not Implemented",
                 {{"Connection", "close"}}},
        Exchange{"Identity",
                 Coded("identity"),
                 "HTTP/1.1 501 Not Implemented",
                 {{"Connection", "close"}}},
        Exchange{"TwoCodings",
                 Coded("chunked\r\nTransfer-Encoding: chunked"),
                 "HTTP/1.1 400 Bad Request",
                 {{"Connection", "close"}}},
        Exchange{"ChunkedInOtherCase", Coded("Chunked") + "0\r\n\r\n", "HTTP/1.1 200 OK", {}},
        // Refused as soon as it passes the limit, not once it ends (here it never does).
        Exchange{"ChunkedBodyPastTheLimit",
                 Coded("chunked") + ChunksOf(webapihost::kMaxBodySize + 1),
                 "HTTP/1.1 413 Content Too Large",
                 {{"Connection", "close"}}},
        Exchange{"LengthZero", LengthOnly("GET /api", "0"), "HTTP/1.1 200 OK", {}},
        Exchange{"QueryParametersAtTheLimit", ManyQueryParameters(31), "HTTP/1.1 200 OK", {}},
        Exchange{"ManyQueryParameters", ManyQueryParameters(3000), "HTTP/1.1 414 URI Too Long", {}},
        Exchange{
            "LongUrlWithAQuery", ManyQueryParameters(31, 15000), "HTTP/1.1 414 URI Too Long", {}},
        Exchange{"LongUrlWithoutAQuery",
                 "GET /" + std::string(14000, 'x') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                 "HTTP/1.1 404 Not Found",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
