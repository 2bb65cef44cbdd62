// The connection that a connect adds to NetworkManager, for each kind of profile, without a
// daemon.
#include <gtest/gtest.h>

#include <string>

#include "networkmanager.h"

namespace {

std::string Printed(const modemservice::Profile& profile) {
  GVariant* settings = g_variant_ref_sink(mmservice::NetworkManagerSettings("0f3c", profile));
  gchar* text = g_variant_print(settings, FALSE);
  std::string printed = text;
  g_free(text);
  g_variant_unref(settings);
  return printed;
}

modemservice::Profile With(const char* apn, const char* username, const char* password,
                           modemservice::AuthMethod auth, modemservice::IpType ipType, bool roaming,
                           int mtu) {
  modemservice::Profile profile;
  profile.apn = apn;
  profile.username = username;
  profile.password = password;
  profile.auth = auth;
  profile.ipType = ipType;
  profile.roaming = roaming;
  profile.mtu = mtu;
  return profile;
}

TEST(NetworkManagerSettingsTest, EachProfileMakesItsConnection) {
  using modemservice::AuthMethod;
  using modemservice::IpType;
  const std::string connection =
      "'connection': {'id': <'usbmodem 0f3c'>, 'type': <'gsm'>, 'autoconnect': <false>}";
  const struct {
    const char* name;
    modemservice::Profile profile;
    std::string expected;
  } cases[] = {
      {"the defaults", modemservice::Profile(),
       "{" + connection +
           ", 'gsm': {'home-only': <true>, 'mtu': <uint32 1500>}, 'ppp': {}, "
           "'ipv4': {'method': <'auto'>}, 'ipv6': {'method': <'auto'>}}"},
      {"PAP with a login, IPv4, roaming",
       With("internet.talu.test", "talu", "secret", AuthMethod::kPap, IpType::kIpv4, true, 1430),
       "{" + connection +
           ", 'gsm': {'apn': <'internet.talu.test'>, 'username': <'talu'>, 'password': "
           "<'secret'>, 'home-only': <false>, 'mtu': <uint32 1430>}, 'ppp': {'refuse-eap': "
           "<true>, 'refuse-chap': <true>, 'refuse-mschap': <true>, 'refuse-mschapv2': <true>}, "
           "'ipv4': {'method': <'auto'>}, 'ipv6': {'method': <'disabled'>}}"},
      {"CHAP, IPv6, no MTU; a password without a user name is not sent",
       With("v6.talu.test", "", "secret", AuthMethod::kChap, IpType::kIpv6, false, 0),
       "{" + connection +
           ", 'gsm': {'apn': <'v6.talu.test'>, 'home-only': <true>}, 'ppp': {'refuse-eap': "
           "<true>, 'refuse-pap': <true>, 'refuse-mschap': <true>, 'refuse-mschapv2': <true>}, "
           "'ipv4': {'method': <'disabled'>}, 'ipv6': {'method': <'auto'>}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printed(c.profile), c.expected) << c.name;
  }
}

}  // namespace
