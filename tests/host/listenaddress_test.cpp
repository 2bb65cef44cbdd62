// Listen addresses: what they resolve to, which are loopback, and which are not addresses.
#include "listenaddress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "hosterror.h"

namespace {

using webapihost::IsLoopback;
using webapihost::ResolveListenAddress;

TEST(ListenAddress, TellsLoopbackFromEverythingElse) {
  for (const char* text : {"127.0.0.1:8080", "127.1.2.3:0", "[::1]:8080"}) {
    EXPECT_TRUE(IsLoopback(ResolveListenAddress(text))) << text;
  }
  for (const char* text :
       {"0.0.0.0:8080", "10.1.2.3:80", "[::]:8080", "[::ffff:10.0.0.1]:1", "128.0.0.1:1"}) {
    EXPECT_FALSE(IsLoopback(ResolveListenAddress(text))) << text;
  }
}

TEST(ListenAddress, RefusesTextsThatAreNotHostAndPort) {
  for (const char* text :
       {"", "8080", ":8080", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1",
        "127.0.0.1:80a", "127.0.0.1:999999", "[::1:80", "[]:80", "no-such-host.invalid:80"}) {
    EXPECT_THROW(ResolveListenAddress(text), webapihost::HostError) << text;
  }
}

TEST(ListenAddress, PortZeroListensOnAFreePortThatIsDescribed) {
  const int socket = webapihost::OpenListener(ResolveListenAddress("127.0.0.1:0"));
  const std::string where = webapihost::DescribeListener(socket);
  close(socket);
  EXPECT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where;
  EXPECT_NE(where, "127.0.0.1:0");
}

}  // namespace
