// The profile merge of "set", through the handler: random current and input profile texts. What
// is stored has exactly the current profile's member names; members that the input leaves alone
// keep value and kind; changed ones are strings; nothing is stored after a failure.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakemodemservice.h"
#include "fuzzcheck.h"
#include "fuzzvalues.h"
#include "jsontext.h"
#include "syslogcapture.h"
#include "usbmodemhandler.h"

using namespace usbmodem;

namespace {

const std::vector<std::string> kSettings = {"apn", "mtu", "roaming", "auth", "a", ""};

// What the module reads a profile text as: nothing, unless it is an object or null.
bool ReadProfile(const std::string& text, Json::Value& profile) {
  return ParseJsonText(text, profile) && (profile.isObject() || profile.isNull());
}

bool Identical(const Json::Value& a, const Json::Value& b) {
  return a.type() == b.type() && a == b;
}

// A value as a profile text can carry it: JSON texts are UTF-8, and the writer replaces what is
// not with U+FFFD.
Json::Value AsWritten(const Json::Value& value) {
  Json::Value written;
  Require(ParseJsonText(value.toStyledString(), written), "a written value does not parse");
  return written;
}

bool Carried(const std::string& name) { return AsWritten(Json::Value(name)).asString() == name; }

// Whether another setting's name is written as this one: of such settings the stored profile
// keeps one, whichever the parser keeps of a name given twice.
bool Shared(const Json::Value& profile, const std::string& name) {
  const std::string written = AsWritten(Json::Value(name)).asString();
  int sharing = 0;
  for (const std::string& other : profile.getMemberNames()) {
    sharing += AsWritten(Json::Value(other)).asString() == written ? 1 : 0;
  }
  return sharing > 1;
}

void CheckMerge(const Json::Value& current, const Json::Value& input, const Json::Value& stored) {
  if (current.isNull()) {
    Require(stored.isNull(), "a null profile came back as something else");
    return;
  }
  Require(stored.isObject() && stored.getMemberNames() == AsWritten(current).getMemberNames(),
          "the stored profile has other settings than the current one");
  for (const std::string& name : current.getMemberNames()) {
    if (!Carried(name) || Shared(current, name)) {
      continue;  // stored under the writer's name for it, which others share
    }
    const Json::Value& before = current[name];
    const Json::Value& after = stored[name];
    const Json::Value* supplied =
        input.isObject() ? input.find(name.data(), name.data() + name.size()) : nullptr;
    if (supplied == nullptr || supplied->isArray() || supplied->isObject()) {
      Require(Identical(after, AsWritten(before)),
              [&] { return "the untouched setting \"" + name + "\" changed"; });
    } else {
      Require(after.isString() && after == AsWritten(Json::Value(supplied->asString())),
              [&] { return "the changed setting \"" + name + "\" is not the input's text"; });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  fakes::ModemServiceScript script;
  script.setProfileResult = input.ConsumeIntegralInRange<int>(-1, 2);
  const std::string currentText = ConsumeJsonText(input, kSettings);
  const std::string inputText = ConsumeJsonText(input, kSettings);
  script.profileTexts = {{"m1", currentText}};
  fakes::FakeModemService::Instance().Reset(script);
  fakes::ClearLog();

  Json::Value args;
  args["id"] = "m1";
  args["profile"] = inputText;
  USBModemHandler handler;
  const bool succeeded = handler.SetProfile(args);

  Json::Value current;
  Json::Value requested;
  const bool mergeable = ReadProfile(currentText, current) && ReadProfile(inputText, requested);
  const std::vector<fakes::ModemServiceCall> calls = fakes::FakeModemService::Instance().Calls();
  Require(!calls.empty() && calls[0].function == "GetProfile", "the current profile was not read");
  if (!mergeable) {
    Require(!succeeded && calls.size() == 1, "a profile was stored from texts that do not parse");
    return 0;
  }
  Require(calls.size() == 2 && calls[1].function == "SetProfile" && calls[1].args[0] == "m1",
          "the merged profile was not stored");
  Require(succeeded == (script.setProfileResult != 0), "the store's result was not passed on");
  Json::Value stored;
  Require(ParseJsonText(calls[1].args[1], stored), "the stored profile text does not parse");
  CheckMerge(current, requested, stored);
  return 0;
}
