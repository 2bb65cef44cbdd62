// A bearer's Interface, Ip4Config and Ip6Config as ModemManager gives them, taken for the data
// path, without a daemon.
#include "bearerconfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reference of the caller's; null where `text` is.
GVariant* Parsed(const char* text) {
  return text != nullptr ? g_variant_parse(nullptr, text, nullptr, nullptr, nullptr) : nullptr;
}

TEST(BearerConfigTest, EachConfigurationIsTakenAsModemManagerGivesIt) {
  const struct {
    const char* name;
    const char* interface;
    const char* ipv4;
    const char* ipv6;
    datapath::Bearer expected;
    const char* unusable;
  } cases[] = {
      {"IPv4 static",
       "'wwan0'",
       "{'method': <uint32 2>, 'address': <'10.64.1.2'>, 'prefix': <uint32 30>, "
       "'gateway': <'10.64.1.1'>, 'dns1': <'10.64.0.1'>, 'dns2': <'10.64.0.2'>, "
       "'mtu': <uint32 1430>}",
       nullptr,
       {"wwan0",
        {datapath::Method::kStatic, "10.64.1.2", 30, "10.64.1.1", {"10.64.0.1", "10.64.0.2"}, 1430},
        {}},
       ""},
      {"IPv6 static",
       "'wwan0'",
       "{'method': <uint32 0>}",
       "{'method': <uint32 2>, 'address': <'2001:db8::2'>, 'prefix': <uint32 64>, "
       "'gateway': <'2001:db8::1'>, 'dns1': <'2001:db8::53'>}",
       {"wwan0",
        {},
        {datapath::Method::kStatic, "2001:db8::2", 64, "2001:db8::1", {"2001:db8::53"}, 0}},
       ""},
      {"both",
       "'wwan1'",
       "{'method': <uint32 2>, 'address': <'10.0.0.2'>, 'prefix': <uint32 8>}",
       "{'method': <uint32 3>}",
       {"wwan1",
        {datapath::Method::kStatic, "10.0.0.2", 8, "", {}, 0},
        {datapath::Method::kDhcp, "", 0, "", {}, 0}},
       ""},
      {"dhcp",
       "'usb0'",
       "{'method': <uint32 3>}",
       nullptr,
       {"usb0", {datapath::Method::kDhcp, "", 0, "", {}, 0}, {}},
       ""},
      {"ppp, on the modem's data port",
       "'abstract:fake0'",
       "{'method': <uint32 1>}",
       nullptr,
       {"abstract:fake0", {datapath::Method::kPpp, "", 0, "", {}, 0}, {}},
       ""},
      {"members of the wrong type are left out",
       "'wwan0'",
       "{'method': <uint32 2>, 'address': <uint32 7>, 'prefix': <'24'>}",
       nullptr,
       {"wwan0", {datapath::Method::kStatic, "", 0, "", {}, 0}, {}},
       ""},
      {"an unknown method",
       "'wwan0'",
       "{'method': <uint32 9>}",
       nullptr,
       {"wwan0", {}, {}},
       "the connected bearer has no IP configuration"},
      {"no interface",
       nullptr,
       "{'method': <uint32 2>}",
       nullptr,
       {"", {datapath::Method::kStatic, "", 0, "", {}, 0}, {}},
       "the connected bearer names no data interface"},
      {"an empty interface",
       "''",
       "{'method': <uint32 3>}",
       nullptr,
       {"", {datapath::Method::kDhcp, "", 0, "", {}, 0}, {}},
       "the connected bearer names no data interface"},
  };
  for (const auto& c : cases) {
    GVariant* given[] = {Parsed(c.interface), Parsed(c.ipv4), Parsed(c.ipv6)};
    const datapath::Bearer bearer = mmservice::BearerOf(given[0], given[1], given[2]);
    for (GVariant* variant : given) {
      if (variant != nullptr) {
        g_variant_unref(variant);
      }
    }
    EXPECT_EQ(bearer.interface, c.expected.interface) << c.name;
    const datapath::IpConfig* families[][2] = {{&bearer.ipv4, &c.expected.ipv4},
                                               {&bearer.ipv6, &c.expected.ipv6}};
    for (const auto& [got, want] : families) {
      EXPECT_EQ(got->method, want->method) << c.name;
      EXPECT_EQ(got->address, want->address) << c.name;
      EXPECT_EQ(got->prefix, want->prefix) << c.name;
      EXPECT_EQ(got->gateway, want->gateway) << c.name;
      EXPECT_EQ(got->dns, want->dns) << c.name;
      EXPECT_EQ(got->mtu, want->mtu) << c.name;
    }
    EXPECT_EQ(mmservice::WhyUnusable(bearer), c.unusable) << c.name;
  }
}

}  // namespace
