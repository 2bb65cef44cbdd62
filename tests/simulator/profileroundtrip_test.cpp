#include <gtest/gtest.h>

#include <string>

#include "jsonvalues.h"
#include "simulator.h"

namespace modemsim {
namespace {

// What the module does with a profile: fetch it, overwrite changed settings with strings, and
// hand the whole profile back.
std::string ChangedProfile(const std::string& current, const Json::Value& changes) {
  Json::Value profile = Parsed(current);
  for (const std::string& name : changes.getMemberNames()) {
    profile[name] = changes[name].asString();
  }
  return profile.toStyledString();
}

TEST(ProfileRoundTripTest, KeepsWhatTheModuleSendsBackAndHidesThePassword) {
  Simulator simulator("");
  const std::string secret = "s3cret-Passw0rd";
  const Json::Value changes = Object({{"apn", "web.vodafone.de"},
                                      {"password", secret},
                                      {"auth", "pap"},
                                      {"roaming", "true"},
                                      {"mtu", "1420"}});
  ASSERT_EQ(simulator.StoreProfile("usb0", ChangedProfile(simulator.ProfileText("usb0"), changes)),
            1);
  EXPECT_EQ(Parsed(simulator.ProfileText("usb0")), Object({{"apn", "web.vodafone.de"},
                                                           {"username", ""},
                                                           {"password", secret},
                                                           {"auth", "pap"},
                                                           {"ip_type", "ipv4v6"},
                                                           {"roaming", true},
                                                           {"mtu", 1420}}));
  for (const std::string& text : {simulator.ModemDataText("usb0"), simulator.SimDataText("usb0")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
  }
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb0"))["profile"]["apn"], "web.vodafone.de");
}

TEST(ProfileRoundTripTest, StoresNothingOfARefusedProfile) {
  Simulator simulator("");
  const std::string before = simulator.ProfileText("usb1");
  for (const char* text : {R"({"apn": "other", "mtu": "huge"})", R"({"apn": "other", "pin": "1"})",
                           R"({"apn": "other")", "", "[]", "null"}) {
    EXPECT_EQ(simulator.StoreProfile("usb1", text), 0) << text;
    EXPECT_EQ(simulator.ProfileText("usb1"), before) << text;
  }
}

}  // namespace
}  // namespace modemsim
