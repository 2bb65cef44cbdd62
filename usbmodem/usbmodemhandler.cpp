/*
 * Carries out modem operations by calling the modem service library and turning its JSON texts and
 * status codes into a Json::Value and a bool. Reads, connection switches and SIM operations each
 * share one helper, driven by constant tables that hold the log messages and, for the first two,
 * the library call. The id list is the only state a handler keeps, and ListModemInfo loads it
 * itself, so no operation has to be preceded by another. Profile updates also share a lock across
 * all handlers of the process.
 */
#include "usbmodemhandler.h"

#include <syslog.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "jsontext.h"
#include "loggedid.h"
#include "profilemerge.h"
#include "simsecurity.h"
#include "taluwireless/usbmodem_ui.h"

namespace usbmodem {

namespace usbmodem_ui = taluwireless::usbmodem_ui;

namespace {

// Moves base past each slash it meets, so "a/b.cpp" gives "b.cpp" and a path without a slash comes
// back whole.
constexpr const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') {
      base = p + 1;
    }
  }
  return base;
}

constexpr const char* kSourceFile = BaseName(__FILE__);

// Every format starts with "%s:%d ", filled with this file and the line of the call.
#define LOG_FAILURE(format, ...) syslog(LOG_ERR, format, kSourceFile, __LINE__, ##__VA_ARGS__)
// The string LoggedId returns is a temporary that lives until the syslog call has finished, so its
// c_str() must not be kept beyond it.
#define LOG_MODEM_FAILURE(format, id) LOG_FAILURE(format, LoggedId(id).c_str())

// A failure about one modem, logged by a table row with its format kept where the compiler
// checks it.
using ModemFailureLog = void (*)(const std::string& id);
// The lambda captures nothing, which is what lets it convert to a plain function pointer. The line
// number it logs is that of the table row, not of the code that calls it.
#define MODEM_FAILURE_LOG(format) [](const std::string& id) { LOG_MODEM_FAILURE(format, id); }

constexpr const char* kAPNCataloguePath = "/usr/share/usbmodem/wcdma_list.json";

struct ModemTextSource {
  std::string (*fetch)(const std::string& id);
  ModemFailureLog unreadable;
};

const ModemTextSource kModemDataSource = {
    usbmodem_ui::GetUSBModem,
    MODEM_FAILURE_LOG("%s:%d Failed to read usbmodem data from interface [%s]")};
const ModemTextSource kSimInfoSource = {
    usbmodem_ui::GetSimInfo,
    MODEM_FAILURE_LOG("%s:%d Failed to read sim info from interface [%s]")};

// On failure `result` may hold the part that was parsed, so callers must go by the return value.
bool ReadModemText(const ModemTextSource& source, const std::string& id, Json::Value& result) {
  if (ParseJsonText(source.fetch(id), result)) {
    return true;
  }
  source.unreadable(id);
  return false;
}

// Adds a second log entry after the one ReadModemText wrote. Calling GetUSBModemDataById or
// GetSimInfoById directly leaves just the first.
bool ReportModemInfo(bool read, const std::string& id) {
  if (!read) {
    LOG_MODEM_FAILURE("%s:%d Failed to get usbmodem info for [%s]", id);
  }
  return read;
}

struct ConnectionSwitch {
  int (*call)(const std::string& id);
  ModemFailureLog refused;
};

const ConnectionSwitch kConnect = {usbmodem_ui::Connect,
                                   MODEM_FAILURE_LOG("%s:%d Failed to set connection for [%s]")};
const ConnectionSwitch kDisconnect = {usbmodem_ui::Disconnect,
                                      MODEM_FAILURE_LOG("%s:%d Failed to disconnect for [%s]")};

// These library calls return zero for a refusal and nonzero for success, the reverse of the SIM
// statuses, where 0 is a success.
bool Switch(const ConnectionSwitch& connection, const std::string& id) {
  if (connection.call(id) != 0) {
    return true;
  }
  connection.refused(id);
  return false;
}

// Tests presence only: a member that is null or an empty text still counts as supplied.
bool HasMembers(const Json::Value& args, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(),
                     [&args](const char* name) { return args.isMember(name); });
}

struct SimOperationLog {
  ModemFailureLog busy;
  ModemFailureLog failed;
};

const SimOperationLog kUnlockSimLog = {
    MODEM_FAILURE_LOG("%s:%d sim is busy when unlock pin for [%s], try again"),
    MODEM_FAILURE_LOG("%s:%d Failed to unlock sim for [%s]")};
const SimOperationLog kModifyPinLog = {
    MODEM_FAILURE_LOG("%s:%d sim is busy when change pin setting for [%s], try again"),
    MODEM_FAILURE_LOG("%s:%d Failed to change pin setting for [%s]")};
const SimOperationLog kUnlockPukLog = {
    MODEM_FAILURE_LOG("%s:%d sim is busy when unlock pin with puk for [%s], try again"),
    MODEM_FAILURE_LOG("%s:%d Failed to unlock pin with puk for [%s]")};

// A busy SIM and a failed operation both come back as false; only the log tells them apart.
// Nothing is retried here.
bool ReportSimStatus(int status, const SimOperationLog& log, const Json::Value& args) {
  switch (ClassifySimStatus(status)) {
    case SimOutcome::kSuccess:
      return true;
    case SimOutcome::kBusy:
      log.busy(args["id"].asString());
      return false;
    case SimOutcome::kFailure:
      break;
  }
  log.failed(args["id"].asString());
  return false;
}

// The one lock of the module, against its otherwise lockless design: profile updates of one
// process that overlap would each write back the profile they read, and lose the other's change.
// Held only around the read, merge and write of a profile update.
std::mutex profileUpdate;

}  // namespace

USBModemHandler::USBModemHandler() = default;

USBModemHandler::~USBModemHandler() = default;

bool USBModemHandler::InitModemList() {
  // Only a negative result is a failure; zero passes.
  if (usbmodem_ui::GetUSBModemList(modemList_) < 0) {
    LOG_FAILURE("%s:%d Failed to get usbmodem list");
    return false;
  }
  return true;
}

bool USBModemHandler::ListModemInfo(Json::Value& result) {
  // Set before anything can fail, so that the caller gets an array even when the list itself
  // cannot be loaded.
  result = Json::Value(Json::arrayValue);
  if (!InitModemList()) {
    LOG_FAILURE("%s:%d Failed to init modem list");
    return false;
  }
  for (const std::string& id : modemList_) {
    // A fresh value for each modem, so nothing of the previous one can carry over.
    Json::Value item;
    if (!ReportModemInfo(GetUSBModemDataById(id, item), id)) {
      // One unreadable modem ends the listing. With three ids and the second failing, `result`
      // holds the first alone and the third is never asked for.
      return false;
    }
    result.append(std::move(item));
  }
  return true;
}

bool USBModemHandler::GetUSBModemDataById(const std::string& id, Json::Value& result) {
  return ReadModemText(kModemDataSource, id, result);
}

bool USBModemHandler::GetModemData(const std::string& id, Json::Value& result) {
  return ReportModemInfo(GetUSBModemDataById(id, result), id);
}

bool USBModemHandler::GetSimInfoById(const std::string& id, Json::Value& result) {
  return ReadModemText(kSimInfoSource, id, result);
}

bool USBModemHandler::GetSimInfo(const std::string& id, Json::Value& result) {
  return ReportModemInfo(GetSimInfoById(id, result), id);
}

bool USBModemHandler::SetConnection(const std::string& id) { return Switch(kConnect, id); }

bool USBModemHandler::SetDisconnection(const std::string& id) { return Switch(kDisconnect, id); }

bool USBModemHandler::GetAPNList(Json::Value& result) {
  // Parsed into a local value first, because a failed parse can leave a partial document behind
  // and `result` must not receive it.
  Json::Value document;
  std::ifstream catalogue(kAPNCataloguePath);
  // A catalogue that cannot be opened reads as empty text, which does not parse, so it needs no
  // check of its own.
  if (ParseJsonStream(catalogue, document)) {
    result = std::move(document);
    return true;
  }
  LOG_FAILURE("%s:%d Failed to parse json file [%s]", kAPNCataloguePath);
  return false;
}

bool USBModemHandler::SetProfile(const Json::Value& args) {
  if (!HasMembers(args, {"id", "profile"})) {
    LOG_FAILURE("%s:%d input args for profile setting has empty value");
    return false;
  }
  JsonTextReader json;
  Json::Value current;
  const std::lock_guard<std::mutex> updating(profileUpdate);
  // The IsProfile checks must come before MergeProfile, which lists the members of one value and
  // searches the other; JsonCpp accepts that on objects and null, not on arrays or plain values.
  if (!json.Parse(usbmodem_ui::GetProfile(args["id"].asString()), current) || !IsProfile(current)) {
    LOG_MODEM_FAILURE("%s:%d Failed to read profile from interface [%s]", args["id"].asString());
    return false;
  }
  Json::Value input;
  // The profile argument is itself JSON text held in a string, so it needs a parse of its own.
  if (!json.Parse(args["profile"].asString(), input) || !IsProfile(input)) {
    LOG_FAILURE("%s:%d Failed to read profile from input data");
    return false;
  }
  MergeProfile(current, input);
  // Writes back the whole merged profile, including the settings the client did not name. As with
  // the connection calls, nonzero means success.
  if (usbmodem_ui::SetProfile(args["id"].asString(), current.toStyledString()) != 0) {
    return true;
  }
  LOG_MODEM_FAILURE("%s:%d Failed set profile for [%s]", args["id"].asString());
  return false;
}

bool USBModemHandler::UnlockSIM(const Json::Value& args) {
  if (!HasMembers(args, {"id", "pin_current"})) {
    LOG_FAILURE("%s:%d input args for unlock sim has empty value");
    return false;
  }
  const int status = usbmodem_ui::UnlockSIM(args["id"].asString(), args["pin_current"].asString());
  return ReportSimStatus(status, kUnlockSimLog, args);
}

bool USBModemHandler::ModifyPINSetting(const Json::Value& args) {
  // Stays empty unless protection is being turned on and a new PIN is supplied. With pin_protected
  // false, a pin_new of "1234" is ignored, its confirmation is not compared, and SetPIN gets an
  // empty new PIN.
  std::string newPin;
  if (!HasMembers(args, {"id", "pin_current", "pin_protected"})) {
    LOG_FAILURE("%s:%d input args for modify pin setting has empty value");
    return false;
  }
  const bool protect = args["pin_protected"].asBool();
  if (protect && args.isMember("pin_new")) {
    std::string requested = args["pin_new"].asString();
    // An absent confirmation reads as empty, so only an empty new PIN goes without one.
    if (!PinConfirmed(requested, args["pin_confirm"].asString())) {
      LOG_FAILURE("%s:%d new pin and confirm pin aren't same");
      return false;
    }
    newPin = std::move(requested);
  }
  const int status =
      usbmodem_ui::SetPIN(args["id"].asString(), args["pin_current"].asString(), newPin, protect);
  return ReportSimStatus(status, kModifyPinLog, args);
}

bool USBModemHandler::UnlockPINWithPUK(const Json::Value& args) {
  if (!HasMembers(args, {"id", "puk", "pin_new", "pin_confirm"})) {
    LOG_FAILURE("%s:%d input args for unlocking pin with puk has empty value");
    return false;
  }
  // Compared before the library call, so that a mistyped new PIN never reaches the SIM. Both
  // members are required here, so a missing confirmation has already been turned down above.
  if (!PinConfirmed(args["pin_new"].asString(), args["pin_confirm"].asString())) {
    LOG_FAILURE("%s:%d new pin and confirm pin aren't same");
    return false;
  }
  const int status = usbmodem_ui::UnlockPIN(args["id"].asString(), args["puk"].asString(),
                                            args["pin_new"].asString());
  return ReportSimStatus(status, kUnlockPukLog, args);
}

}  // namespace usbmodem
