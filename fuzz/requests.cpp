// Requests of every method against the scripted modem service library, the request, its
// parameters and the library's answers all drawn from the input. Each run must answer once (or
// let the fake's own exception through unanswered) with success, 4300 or 4302; 4302 names only a
// parameter that is absent or unusable; the log holds only the handler's messages about the
// request's modems, none with a control character (C1 too), and nothing that depends on its PINs,
// PUKs or confirmations.
#include <fuzzer/FuzzedDataProvider.h>
#include <syslog.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fakehost.h"
#include "fakemodemservice.h"
#include "fuzzcheck.h"
#include "fuzzvalues.h"
#include "loggedid.h"
#include "methodcalls.h"
#include "syslogcapture.h"

using namespace usbmodem;

namespace {

// How a parameter is converted, which decides in Unusable what values it cannot take: a string is
// good for kText but not for kFlag.
enum class Kind { kText, kFlag };

struct Param {
  const char* name;
  Kind kind;
  bool required;
};

// Selects the names that LoggableNames allows between the brackets, and which rule
// CheckLibraryCalls applies. With kNone only messages without a bracketed name pass.
enum class Modems { kNone, kRequested, kListed, kCatalogue };

struct Method {
  const char* name;
  void (*serve)(TALU::APIRequest*, TALU::APIResponse*);
  std::vector<Param> params;  // required ones in the order they are tested, then optional ones
  bool answersData;
  Modems logged;  // what the brackets of its log lines name
};

// What the table of tests/support leaves out: whether an answer holds data, and what its log
// lines name.
struct Answering {
  bool data;
  Modems logged;
};

// Keyed by method name. Methods() looks each name up with at(), so a method added to the tests'
// table without a row here throws std::out_of_range on the first run.
const std::map<std::string, Answering> kAnswering = {
    {"list", {true, Modems::kListed}},          {"get", {true, Modems::kRequested}},
    {"set", {false, Modems::kRequested}},       {"unlocksim", {false, Modems::kRequested}},
    {"modifypin", {false, Modems::kRequested}}, {"unlockpuk", {false, Modems::kRequested}},
    {"connect", {false, Modems::kRequested}},   {"disconnect", {false, Modems::kRequested}},
    {"getapn", {true, Modems::kCatalogue}},
};

// The methods of the tests' table, in its order; a parameter whose example is a boolean is a
// flag.
const std::vector<Method>& Methods() {
  // Built once, on the first call, and kept for the whole process, so references to its elements
  // stay valid from run to run.
  static const std::vector<Method> methods = [] {
    std::vector<Method> made;
    for (const MethodCall& call : MethodCalls()) {
      const Answering& answering = kAnswering.at(call.name);
      Method method{call.name, call.function, {}, answering.data, answering.logged};
      for (const MethodParam& param : call.params) {
        method.params.push_back(
            {param.name, param.example.isBool() ? Kind::kFlag : Kind::kText, param.required});
      }
      made.push_back(method);
    }
    return made;
  }();
  return methods;
}

const std::vector<std::string> kParamNames = {
    "id",  "siminfo", "profile",     "pin_current", "pin_protected",
    "puk", "pin_new", "pin_confirm", "ID",          "extra"};
const std::vector<std::string> kSecretNames = {"pin_current", "puk", "pin_new", "pin_confirm"};
const std::vector<std::string> kModemIds = {
    "usb0",     "m1",        "",      "%s%n%x", "a\nb", std::string("n\0l", 3),
    "\xff\xfe", "\xc2\x9bJ", "\x9bJ", "\xc2"};
const std::vector<std::string> kTexts = {
    "usb0", "m1", "", "%s%n", "1234", "12345678", "{}", R"({"apn": "new", "mtu": 1500})", "null"};
const std::vector<std::string> kMemberNames = {"apn", "mtu", "roaming", "id", "a", ""};
const std::vector<std::string> kLibraryFunctions = {
    "GetUSBModemList", "GetUSBModem", "GetSimInfo", "GetProfile", "SetProfile",
    "Connect",         "Disconnect",  "UnlockSIM",  "SetPIN",     "UnlockPIN"};
// The one bracketed name accepted for a kCatalogue method; it is compared literally, so it must be
// the path exactly as logged.
constexpr const char* kCataloguePath = "/usr/share/usbmodem/wcdma_list.json";

// Every message of the handler after its "%s:%d " prefix; "[%s]" names a modem or a file.
const char* const kMessages[] = {
    "Failed to get usbmodem list",
    "Failed to init modem list",
    "Failed to get usbmodem info for [%s]",
    "Failed to read usbmodem data from interface [%s]",
    "Failed to read sim info from interface [%s]",
    "Failed to set connection for [%s]",
    "Failed to disconnect for [%s]",
    "Failed to parse json file [%s]",
    "input args for profile setting has empty value",
    "Failed to read profile from interface [%s]",
    "Failed to read profile from input data",
    "Failed set profile for [%s]",
    "input args for unlock sim has empty value",
    "sim is busy when unlock pin for [%s], try again",
    "Failed to unlock sim for [%s]",
    "input args for modify pin setting has empty value",
    "new pin and confirm pin aren't same",
    "sim is busy when change pin setting for [%s], try again",
    "Failed to change pin setting for [%s]",
    "input args for unlocking pin with puk has empty value",
    "sim is busy when unlock pin with puk for [%s], try again",
    "Failed to unlock pin with puk for [%s]",
};

// The pool must not be empty, as size() - 1 would wrap around. The result refers into the pool.
const std::string& Pick(FuzzedDataProvider& input, const std::vector<std::string>& pool) {
  return pool[input.ConsumeIntegralInRange<size_t>(0, pool.size() - 1)];
}

// Mixes a narrow range around zero, so that the small codes come up often, with the whole range of
// int.
int ConsumeStatus(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(-1, 3)
                             : input.ConsumeIntegral<int>();
}

void ConsumeTexts(FuzzedDataProvider& input, std::map<std::string, std::string>& texts) {
  const auto count = input.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t i = 0; i < count; ++i) {
    // From C++17 on the right side is evaluated first, so the JSON text is drawn before its id. An
    // id drawn twice keeps the later text, which leaves fewer entries than count.
    texts[ConsumeText(input, kModemIds)] = ConsumeJsonText(input, kMemberNames);
  }
}

// The order of the draws fixes what each byte of an input means; moving one changes what saved
// inputs exercise.
fakes::ModemServiceScript ConsumeScript(FuzzedDataProvider& input) {
  fakes::ModemServiceScript script;
  script.listStatus = ConsumeStatus(input);
  const auto modems = input.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < modems; ++i) {
    script.modemIds.push_back(ConsumeText(input, kModemIds));
  }
  ConsumeTexts(input, script.modemTexts);
  ConsumeTexts(input, script.simTexts);
  ConsumeTexts(input, script.profileTexts);
  script.setProfileResult = ConsumeStatus(input);
  script.connectResult = ConsumeStatus(input);
  script.disconnectResult = ConsumeStatus(input);
  script.unlockSimStatus = ConsumeStatus(input);
  script.setPinStatus = ConsumeStatus(input);
  script.unlockPinStatus = ConsumeStatus(input);
  // True for one value in eight. An input with no bytes left yields the lower bound 0, so it also
  // takes this branch and gets the first name of the pool.
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
    script.throwIn = Pick(input, kLibraryFunctions);
  }
  return script;
}

// What one request left behind, held by value: the secrets check serves a second request, which
// resets the fake and the log while the first result is still needed.
struct Run {
  bool threw = false;
  std::vector<fakes::Answer> answers;
  std::vector<fakes::ModemServiceCall> calls;
  std::vector<fakes::LogLine> log;
};

Run Serve(const Method& method, const Json::Value& params, const fakes::ModemServiceScript& script,
          const std::string& throwOnGetParam) {
  // The fake service and the captured log are shared by all runs. Without both resets, calls and
  // lines of an earlier request would be charged to this one.
  fakes::FakeModemService::Instance().Reset(script);
  fakes::ClearLog();
  fakes::FakeRequest request(params);
  request.throwOnGetParam = throwOnGetParam;
  fakes::FakeResponse response;
  Run run;
  // Only the fakes' own exceptions are expected. Any other type leaves this function and ends the
  // fuzz run as a crash.
  try {
    method.serve(&request, &response);
  } catch (const fakes::FakeModemServiceError&) {
    run.threw = true;
  } catch (const fakes::FakeHostError&) {
    run.threw = true;
  }
  // Collected after an exception too, so that CheckAnswer can see an answer sent before it and the
  // log checks still apply.
  run.answers = response.answers;
  run.calls = fakes::FakeModemService::Instance().Calls();
  run.log = fakes::CapturedLog();
  return run;
}

// What the conversions of the module's parameter reads cannot take.
bool Unusable(const Json::Value& value, Kind kind) {
  if (value.isArray() || value.isObject()) {
    return true;
  }
  // Numbers, null and booleans pass for a flag: 1 is usable, "1" is not.
  return kind == Kind::kFlag && value.isString();
}

// A member that is present but null is not absent.
bool Absent(const Json::Value& params, const Param& param) { return !params.isMember(param.name); }

// The code point of the well-formed UTF-8 character at `at` and its length, or length 0.
std::pair<unsigned, size_t> DecodedCharacter(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(at);
  const size_t length = first > 0xF4    ? 0
                        : first >= 0xF0 ? 4
                        : first >= 0xE0 ? 3
                        : first >= 0xC0 ? 2
                                        : 0;
  if (length == 0 || at + length > text.size()) {
    return {0, 0};
  }
  unsigned point = first & (0x7F >> length);
  for (size_t i = at + 1; i < at + length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return {0, 0};
    }
    point = (point << 6) | (byte(i) & 0x3F);
  }
  const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {0, 0};
  }
  return {point, length};
}

// C0, DEL and C1, the last as a character or as a byte outside one.
bool HoldsControlCharacter(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto [point, length] = DecodedCharacter(text, i);
    const unsigned control = length == 0 ? static_cast<unsigned char>(text[i]) : point;
    if (control < 0x20 || (control >= 0x7F && control <= 0x9F)) {
      return true;
    }
    i += length == 0 ? 1 : length;
  }
  return false;
}

// The names are passed through LoggedId because the log is compared with that form of an id, not
// with the raw one.
std::vector<std::string> LoggableNames(const Method& method, const Json::Value& params,
                                       const fakes::ModemServiceScript& script) {
  switch (method.logged) {
    case Modems::kRequested:
      if (params.isMember("id") && !Unusable(params["id"], Kind::kText)) {
        return {LoggedId(params["id"].asString())};
      }
      // With no usable id the list is empty, so no message that names a modem can pass.
      return {};
    case Modems::kListed: {
      std::vector<std::string> names;
      for (const std::string& id : script.modemIds) {
        names.push_back(LoggedId(id));
      }
      return names;
    }
    case Modems::kCatalogue:
      return {kCataloguePath};
    case Modems::kNone:
      break;
  }
  return {};
}

// The text after "usbmodemhandler.cpp:LINE ", or false when the prefix is not there.
bool StripPrefix(const std::string& line, std::string& message) {
  static const std::string file = "usbmodemhandler.cpp:";
  if (line.compare(0, file.size(), file) != 0) {
    return false;
  }
  size_t end = file.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
    ++end;
  }
  // Requires at least one digit, no leading zero and a space after the number:
  // "usbmodemhandler.cpp:42 Failed" gives "Failed", while ":042 " or ":42" at the end of the line
  // is refused. The first test comes first so that line[file.size()] is known to be a digit.
  if (end == file.size() || line[file.size()] == '0' || end >= line.size() || line[end] != ' ') {
    return false;
  }
  message = line.substr(end + 1);
  return true;
}

bool IsHandlerMessage(const std::string& message, const std::vector<std::string>& names) {
  for (const char* format : kMessages) {
    const std::string text = format;
    const size_t slot = text.find("%s");
    if (slot == std::string::npos) {
      if (message == text) {
        return true;
      }
      continue;
    }
    const std::string before = text.substr(0, slot);
    const std::string after = text.substr(slot + 2);
    // The length test keeps prefix and suffix from overlapping and the subtraction below from
    // wrapping.
    if (message.size() < before.size() + after.size() ||
        message.compare(0, before.size(), before) != 0 ||
        message.compare(message.size() - after.size(), after.size(), after) != 0) {
      continue;
    }
    // For "Failed to set connection for [usb0]", 35 characters less 30 before and 1 after leave
    // the 4 of "usb0".
    const std::string named =
        message.substr(before.size(), message.size() - before.size() - after.size());
    // A name that does not match only rules out this format; the search goes on with the next.
    for (const std::string& name : names) {
      if (named == name) {
        return true;
      }
    }
  }
  return false;
}

void CheckAnswer(const Method& method, const Json::Value& params, const Run& run) {
  const auto where = [&] {
    return std::string("\"") + method.name + "\" with " + params.toStyledString();
  };
  if (run.threw) {
    // The exception may have come at any point, so nothing more can be asked of such a run than
    // that it did not answer.
    Require(run.answers.empty(), [&] { return where() + ": answered before the exception"; });
    return;
  }
  Require(run.answers.size() == 1,
          [&] { return where() + ": answered " + std::to_string(run.answers.size()) + " times"; });
  const fakes::Answer& answer = run.answers.front();
  Require(answer.success || answer.code == 4300 || answer.code == 4302,
          [&] { return where() + ": error code " + std::to_string(answer.code); });

  // Relies on the required parameters being listed in the order they are tested.
  const Param* firstAbsent = nullptr;
  bool anyUnusable = false;
  for (const Param& param : method.params) {
    if (param.required && firstAbsent == nullptr && Absent(params, param)) {
      firstAbsent = &param;
    }
    anyUnusable =
        anyUnusable || (!Absent(params, param) && Unusable(params[param.name], param.kind));
  }
  const bool missing = !answer.success && answer.code == 4302;
  // Absence outranks unusable values: with "id" an array and a required "puk" missing, the answer
  // must name "puk".
  if (firstAbsent != nullptr) {
    Require(missing && answer.data == Json::Value(firstAbsent->name),
            [&] { return where() + ": the first absent parameter is " + firstAbsent->name; });
  }
  // Holds in both directions, so a 4302 without cause fails as well as a bad parameter let
  // through. An optional parameter counts once it is present and unusable.
  Require(missing == (firstAbsent != nullptr || anyUnusable),
          [&] { return where() + ": 4302 given or withheld wrongly"; });
  if (missing) {
    // Several parameters may be unusable at once, and naming any of them is accepted. An absent
    // optional one is a good parameter and must not be named.
    bool named = false;
    for (const Param& param : method.params) {
      if (answer.data == Json::Value(param.name)) {
        named = true;
        Require((param.required && Absent(params, param)) ||
                    (!Absent(params, param) && Unusable(params[param.name], param.kind)),
                [&] { return where() + ": 4302 names the good parameter " + param.name; });
      }
    }
    Require(named, [&] { return where() + ": 4302 names no parameter of the method"; });
    // Parameters have to be read in full before the first library call or log line.
    Require(run.calls.empty() && run.log.empty(),
            [&] { return where() + ": 4302 after modem work"; });
  } else if (!method.answersData) {
    // Applies to success and to 4300 alike.
    Require(answer.data.isNull(), [&] { return where() + ": data other than null"; });
  }
}

void CheckLibraryCalls(const Method& method, const Json::Value& params,
                       const fakes::ModemServiceScript& script, const Run& run) {
  if (method.logged == Modems::kRequested) {
    for (const fakes::ModemServiceCall& call : run.calls) {
      // The test for empty arguments comes first, so that args[0] exists when it is read.
      Require(!call.args.empty() && call.args[0] == params["id"].asString(), [&] {
        return std::string(method.name) + ": " + call.function + " for another modem";
      });
    }
  }
  if (method.logged == Modems::kListed) {
    // Call i belongs to modemIds[i - 1], the first call being passed over: for ids "m1" and
    // "usb0", calls 1 and 2 must ask for them in turn and a call 3 fails the bound. A shorter
    // series passes, as when an exception cuts it off.
    for (size_t i = 1; i < run.calls.size(); ++i) {
      Require(i <= script.modemIds.size() && run.calls[i].function == "GetUSBModem" &&
                  run.calls[i].args[0] == script.modemIds[i - 1],
              "list asks for the modems out of their order");
    }
  }
}

void CheckLog(const Method& method, const Json::Value& params,
              const fakes::ModemServiceScript& script, const Run& run) {
  const std::vector<std::string> names = LoggableNames(method, params, script);
  for (const fakes::LogLine& line : run.log) {
    Require(line.priority == LOG_ERR,
            [&] { return "logged at priority " + std::to_string(line.priority); });
    std::string message;
    Require(StripPrefix(line.text, message),
            [&] { return "a log line without the file and line: " + line.text; });
    // Tests the whole line, prefix included; the scan goes by the string's size, so an embedded
    // NUL is found too.
    Require(!HoldsControlCharacter(line.text),
            [&] { return "a log line with a control character: " + line.text; });
    Require(IsHandlerMessage(message, names), [&] {
      return "a log line that is no message of the handler about this request: " + line.text;
    });
  }
}

// Each byte of a text changed, so that equal texts stay equal and different ones different.
std::string Disguised(const std::string& text) {
  std::string disguised = text;
  for (char& c : disguised) {
    // Flipping the lowest bit turns "1234" into "0325". The length stays, so an empty text stays
    // empty and takes the same path through the handler.
    c = static_cast<char>(c ^ 1);
  }
  return disguised;
}

// The same request with other PINs, PUK and confirmation must log exactly the same.
void CheckSecretsStayOutOfTheLog(const Method& method, const Json::Value& params,
                                 const fakes::ModemServiceScript& script,
                                 const std::string& throwOnGetParam, const Run& run) {
  Json::Value disguised = params;
  bool any = false;
  for (const std::string& name : kSecretNames) {
    // Assigning to an absent member would create it, and the second request would then differ in
    // more than its secrets.
    if (!params.isMember(name)) {
      continue;
    }
    if (!params[name].isString()) {
      return;  // a number converts to its own text; no disguise keeps it equal to the others
    }
    disguised[name] = Disguised(params[name].asString());
    any = any || !params[name].asString().empty();
  }
  // With every secret empty or absent the second request would equal the first and prove nothing.
  if (!any) {
    return;
  }
  // Same script and same throwing parameter, so that a difference between the logs can come only
  // from the secrets.
  const Run other = Serve(method, disguised, script, throwOnGetParam);
  Require(other.log == run.log,
          [&] { return std::string(method.name) + ": the log depends on a secret"; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Method& method = Methods()[input.ConsumeIntegralInRange<size_t>(0, Methods().size() - 1)];
  // Starts as an object, so that a request without parameters is {} and not null.
  Json::Value params(Json::objectValue);
  const auto count = input.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = ConsumeText(input, kParamNames);
    // A name drawn again overwrites the earlier value, so there may be fewer than count
    // parameters.
    params[name] = ConsumeValue(input, kTexts);
  }
  std::string throwOnGetParam;
  // One value in eight makes reading a parameter throw; the name may be one that the method never
  // reads.
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
    throwOnGetParam = Pick(input, kParamNames);
  }
  const fakes::ModemServiceScript script = ConsumeScript(input);

  const Run run = Serve(method, params, script, throwOnGetParam);
  CheckAnswer(method, params, run);
  CheckLibraryCalls(method, params, script, run);
  CheckLog(method, params, script, run);
  // Comes last because it serves a second request and so replaces the state of the shared fakes.
  CheckSecretsStayOutOfTheLog(method, params, script, throwOnGetParam, run);
  return 0;
}
