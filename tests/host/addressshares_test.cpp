// Where connections count as one client: an IPv4 address, an IPv6 /64, all of 127.0.0.0/8.
#include "addressshares.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace {

using webapihost::AddressShares;

AddressShares::Key KeyOf(const std::string& text) {
  sockaddr_storage address{};
  if (text.find(':') == std::string::npos) {
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
    ipv4.sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr), 1) << text;
  } else {
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
    ipv6.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &ipv6.sin6_addr), 1) << text;
  }
  return AddressShares::KeyOf(reinterpret_cast<const sockaddr&>(address));
}

TEST(AddressShares, CountsAnIpv6NetworkOfSixtyFourBitsAndAllOfLoopbackAsOneAddress) {
  struct Case {
    const char* one;
    const char* other;
    bool same;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.2", true},
      {"127.0.0.1", "127.255.3.4", true},
      {"127.0.0.1", "::ffff:127.9.9.9", true},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"192.0.2.1", "::ffff:192.0.2.1", true},
      {"192.0.2.1", "192.0.2.2", false},
      {"126.0.0.1", "127.0.0.1", false},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::1", "127.0.0.1", false},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOf(c.one) == KeyOf(c.other), c.same) << c.one << " " << c.other;
  }
}

TEST(AddressShares, SaysWhereNoRoomIsLeftUntilConnectionsEnd) {
  using Room = AddressShares::Room;
  AddressShares shares(2, 3);
  const AddressShares::Key a = KeyOf("2001:db8::1");
  const AddressShares::Key b = KeyOf("2001:db8:0:1::1");
  const AddressShares::Key c = KeyOf("192.0.2.1");
  EXPECT_EQ(shares.Take(a), Room::kLeft);
  EXPECT_EQ(shares.Take(KeyOf("2001:db8::2")), Room::kLeft);
  EXPECT_EQ(shares.Take(a), Room::kKeyFull);
  shares.Give(a);  // the one that made room for it
  EXPECT_EQ(shares.Take(b), Room::kLeft);
  EXPECT_EQ(shares.Take(c), Room::kHostFull);
  EXPECT_EQ(shares.Take(a), Room::kKeyFull) << "the key's share comes first";
  shares.Give(a);
  shares.Give(c);
  shares.Give(a);
  EXPECT_EQ(shares.Take(a), Room::kLeft);
  EXPECT_EQ(shares.Take(c), Room::kHostFull);
}

}  // namespace
