#include "profilemerge.h"

#include <gtest/gtest.h>
#include "jsonvalues.h"

using namespace usbmodem;

namespace {

constexpr const char* kCurrent =
    R"({"apn": "old", "mtu": 1400, "roaming": false, "dns": ["1.1.1.1"], "auth": "none"})";

TEST(ProfileMerge, ChangesOnlyExistingSettingsAndStoresTheirText) {
  const struct {
    const char* input;
    const char* merged;
  } cases[] = {
      {"{}", kCurrent},
      {"null", kCurrent},
      {R"({"apn": "new"})",
       R"({"apn": "new", "mtu": 1400, "roaming": false, "dns": ["1.1.1.1"], "auth": "none"})"},
      {R"({"mtu": 1500, "roaming": true})",
       R"({"apn": "old", "mtu": "1500", "roaming": "true", "dns": ["1.1.1.1"], "auth": "none"})"},
      {R"({"mtu": 1.5, "auth": -3})",
       R"({"apn": "old", "mtu": "1.5", "roaming": false, "dns": ["1.1.1.1"], "auth": "-3"})"},
      {R"({"apn": null})",
       R"({"apn": "", "mtu": 1400, "roaming": false, "dns": ["1.1.1.1"], "auth": "none"})"},
      {R"({"apn": ["a"], "mtu": {"v": 1}, "auth": "pap"})",
       R"({"apn": "old", "mtu": 1400, "roaming": false, "dns": ["1.1.1.1"], "auth": "pap"})"},
      {R"({"dns": "8.8.8.8", "unknown": "x", "APN": "case"})",
       R"({"apn": "old", "mtu": 1400, "roaming": false, "dns": "8.8.8.8", "auth": "none"})"},
  };
  for (const auto& c : cases) {
    Json::Value current = Parsed(kCurrent);
    MergeProfile(current, Parsed(c.input));
    EXPECT_EQ(current, Parsed(c.merged)) << c.input;
  }
}

TEST(ProfileMerge, ANullProfileHasNothingToChange) {
  Json::Value current;
  MergeProfile(current, Parsed(R"({"apn": "x"})"));
  EXPECT_TRUE(current.isNull());
}

TEST(ProfileMerge, OnlyObjectsAndNullAreProfiles) {
  EXPECT_TRUE(IsProfile(Json::Value(Json::objectValue)));
  EXPECT_TRUE(IsProfile(Json::Value()));
  for (const Json::Value& other : {Json::Value(Json::arrayValue), Json::Value("{}"), Json::Value(0),
                                   Json::Value(false), Json::Value(1.5)}) {
    EXPECT_FALSE(IsProfile(other)) << other.toStyledString();
  }
}

}  // namespace
