#include "profile.h"

#include <gtest/gtest.h>

#include <string>

#include "jsonvalues.h"

namespace modemservice {
namespace {

struct SettingsCase {
  const char* settings;
  bool accepted;
};

TEST(ProfileSettingsTest, AcceptsValuesByMeaningAndRefusesTheRestWhole) {
  const SettingsCase cases[] = {
      {R"({})", true},
      {R"({"apn": "internet.v6.telekom", "username": "telekom", "password": "tm"})", true},
      {R"({"apn": ""})", true},
      {R"({"auth": "pap"})", true},
      {R"({"auth": "chap", "ip_type": "ipv6"})", true},
      {R"({"roaming": "true"})", true},
      {R"({"roaming": false})", true},
      {R"({"mtu": "1500"})", true},
      {R"({"mtu": 1280})", true},
      {R"({"mtu": "576", "ip_type": "ipv4"})", true},
      {R"({"apn": "internet", "colour": "blue"})", false},
      {R"({"APN": "internet"})", false},
      {R"({"apn": "my apn"})", false},
      {R"({"apn": "a..b"})", false},
      {R"({"apn": ".internet"})", false},
      {R"({"apn": 7})", false},
      {R"({"username": "tab\there"})", false},
      {R"({"auth": "kerberos"})", false},
      {R"({"auth": ""})", false},
      {R"({"ip_type": "ipv5"})", false},
      {R"({"roaming": "yes"})", false},
      {R"({"roaming": "1"})", false},
      {R"({"roaming": 1})", false},
      {R"({"mtu": "15OO"})", false},
      {R"({"mtu": "-1500"})", false},
      {R"({"mtu": " 1500"})", false},
      {R"({"mtu": "1500.0"})", false},
      {R"({"mtu": 1500.5})", false},
      {R"({"mtu": "575", "ip_type": "ipv4"})", false},
      {R"({"mtu": "1501"})", false},
      {R"({"mtu": "99999999999"})", false},
      {R"({"mtu": "576"})", false},
      {R"({"mtu": "true"})", false},
      {R"({"mtu": null})", false},
      {R"([])", false},
      {R"("apn")", false},
  };
  for (const SettingsCase& c : cases) {
    Profile profile;
    profile.apn = "internet.telekom";
    const Profile before = profile;
    std::string reason;
    EXPECT_EQ(ApplyProfileSettings(Parsed(c.settings), &profile, &reason), c.accepted)
        << c.settings << " " << reason;
    if (!c.accepted) {
      EXPECT_TRUE(profile == before) << c.settings << " changed the profile although refused";
      EXPECT_NE(reason, "");
    }
  }
}

TEST(ProfileSettingsTest, StoresTextValuesAsTheirKind) {
  Profile profile;
  std::string reason;
  ASSERT_TRUE(ApplyProfileSettings(
      Parsed(R"({"apn": "everywhere", "roaming": "true", "mtu": "1400", "auth": "chap"})"),
      &profile, &reason));
  EXPECT_EQ(ProfileSettings(profile, false),
            Parsed(R"({"apn": "everywhere", "username": "", "auth": "chap", "ip_type": "ipv4v6",
                       "roaming": true, "mtu": 1400})"));
  EXPECT_TRUE(ProfileSettings(profile, true).isMember("password"));
}

}  // namespace
}  // namespace modemservice
