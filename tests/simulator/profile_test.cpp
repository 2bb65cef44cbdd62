/*
 * Checks how JSON settings become a modem's profile and how a profile is turned back into JSON.
 * The first tests call ApplyProfileSettings and ProfileSettings directly; the round-trip tests go
 * through a Simulator, as a caller would who fetches the profile text, edits it and stores it
 * whole. Two rules run through them: a refused input leaves the profile as it was, and the
 * password appears in the profile text but not in modem or SIM data.
 */
#include "profile.h"

#include <gtest/gtest.h>

#include <string>

#include "jsonvalues.h"
#include "simulator.h"

namespace modemsim {
namespace {

struct SettingsCase {
  const char* settings;
  bool accepted;
};

TEST(ProfileSettingsTest, AcceptsValuesByMeaningAndRefusesTheRestWhole) {
  // The rows fix the limits. An MTU may be a number or its text, up to 1500. The lower limit
  // depends on ip_type: "576" passes with "ipv4" but fails alone, because the profile then keeps
  // its default "ipv4v6". Names are case-sensitive, unknown ones are refused, and roaming takes a
  // boolean or the words "true" and "false", but not 1 or "yes".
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
    // Gives the profile a value of its own, so that a refused row which cleared or overwrote the
    // APN would differ from the copy.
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
  // Username and ip_type were not in the input, so they show their defaults. The second argument
  // decides whether the password is included.
  EXPECT_EQ(ProfileSettings(profile, false),
            Parsed(R"({"apn": "everywhere", "username": "", "auth": "chap", "ip_type": "ipv4v6",
                       "roaming": true, "mtu": 1400})"));
  EXPECT_TRUE(ProfileSettings(profile, true).isMember("password"));
}

// What the module does with a profile: fetch it, overwrite changed settings with strings, and
// hand the whole profile back.
std::string ChangedProfile(const std::string& current, const Json::Value& changes) {
  Json::Value profile = Parsed(current);
  for (const std::string& name : changes.getMemberNames()) {
    // asString turns the new values into text while the untouched settings keep their JSON types,
    // so the result mixes both: mtu becomes "1420", but an unchanged roaming stays a boolean.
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
  // StoreProfile answers 1 for success and 0 for a refusal.
  ASSERT_EQ(simulator.StoreProfile("usb0", ChangedProfile(simulator.ProfileText("usb0"), changes)),
            1);
  EXPECT_EQ(Parsed(simulator.ProfileText("usb0")), Object({{"apn", "web.vodafone.de"},
                                                           {"username", ""},
                                                           {"password", secret},
                                                           {"auth", "pap"},
                                                           {"ip_type", "ipv4v6"},
                                                           {"roaming", true},
                                                           {"mtu", 1420}}));
  // Looks for the field name as well as the value, since even an empty password field would count
  // as a leak.
  for (const std::string& text : {simulator.ModemDataText("usb0"), simulator.SimDataText("usb0")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
  }
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb0"))["profile"]["apn"], "web.vodafone.de");
}

TEST(ProfileRoundTripTest, StoresNothingOfARefusedProfile) {
  Simulator simulator("");
  const std::string before = simulator.ProfileText("usb1");
  // The first two texts pair a usable APN with a bad value and an unknown name, so a store that
  // applied settings one by one would let "other" through. The rest are JSON cut short, empty
  // text, and JSON that is not an object.
  for (const char* text : {R"({"apn": "other", "mtu": "huge"})", R"({"apn": "other", "pin": "1"})",
                           R"({"apn": "other")", "", "[]", "null"}) {
    EXPECT_EQ(simulator.StoreProfile("usb1", text), 0) << text;
    EXPECT_EQ(simulator.ProfileText("usb1"), before) << text;
  }
}

}  // namespace
}  // namespace modemsim
