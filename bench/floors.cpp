/*
 * Serves four web API methods with direct JsonCpp and library calls, as the lower bound for the
 * module's timings. Each method reads its parameters, asks the library and ends by setting the
 * response once. A missing parameter is answered with kMissingParam and its name, a failed parse
 * or library call with kFailed. Nothing is kept between requests.
 */
#include "floors.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "taluwireless/usbmodem_ui.h"

namespace usbmodem_ui = taluwireless::usbmodem_ui;

// The module must parse with Json::Reader, deprecated upstream; so must its floor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace floors {
namespace {

constexpr int kFailed = 4300;
constexpr int kMissingParam = 4302;

// Numbers and booleans are turned into text; an array or object makes asString throw.
std::string TextParam(TALU::APIRequest& request, const char* name) {
  return request.GetParam(name, Json::Value()).asString();
}

void Answer(TALU::APIResponse& response, bool succeeded, const Json::Value& data) {
  if (succeeded) {
    response.SetSuccess(data);
  } else {
    response.SetError(kFailed, data);
  }
}

// Holds after a CopyTextParams that returned true for the same names, since that assigns each of
// them.
bool HasMembers(const Json::Value& args, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(),
                     [&args](const char* name) { return args.isMember(name); });
}

bool CopyTextParams(TALU::APIRequest& request, TALU::APIResponse& response,
                    std::initializer_list<const char*> names, Json::Value& args) {
  // All names are checked before the first is copied, so a failure leaves args as it was. The
  // first missing name in list order is reported: without "puk" and "pin_new", the error names
  // "puk".
  for (const char* name : names) {
    if (request.HasParam(name) == 0) {
      response.SetError(kMissingParam, Json::Value(name));
      return false;
    }
  }
  for (const char* name : names) {
    args[name] = TextParam(request, name);
  }
  return true;
}

}  // namespace

// On a failure the error carries the array as far as it was filled: if the third text does not
// parse, it holds the first two modems.
void List(TALU::APIRequest*, TALU::APIResponse* response) {
  Json::Value result(Json::arrayValue);
  std::vector<std::string> ids;
  if (usbmodem_ui::GetUSBModemList(ids) < 0) {
    return Answer(*response, false, result);
  }
  Json::Reader reader;
  for (const std::string& id : ids) {
    Json::Value item;
    // The last argument makes the reader keep comments with the values they belong to.
    if (!reader.parse(usbmodem_ui::GetUSBModem(id), item, true)) {
      return Answer(*response, false, result);
    }
    result.append(std::move(item));
  }
  Answer(*response, true, result);
}

void Get(TALU::APIRequest* request, TALU::APIResponse* response) {
  Json::Value result;
  if (request->HasParam("id") == 0) {
    return response->SetError(kMissingParam, Json::Value("id"));
  }
  // Optional: without it the modem data is read.
  const bool simInfo =
      request->HasParam("siminfo") != 0 && request->GetParam("siminfo", Json::Value()).asBool();
  const std::string id = TextParam(*request, "id");
  Json::Reader reader;
  const bool parsed = reader.parse(
      simInfo ? usbmodem_ui::GetSimInfo(id) : usbmodem_ui::GetUSBModem(id), result, true);
  Answer(*response, parsed, result);
}

void Set(TALU::APIRequest* request, TALU::APIResponse* response) {
  Json::Value args;
  if (!CopyTextParams(*request, *response, {"id", "profile"}, args)) {
    return;
  }
  if (!HasMembers(args, {"id", "profile"})) {
    return Answer(*response, false, Json::Value());
  }
  const std::string id = args["id"].asString();
  Json::Reader reader;
  Json::Value current;
  Json::Value input;
  // Both texts must parse before anything is stored, and a stored profile that does not parse ends
  // the request before the input is looked at.
  if (!reader.parse(usbmodem_ui::GetProfile(id), current, true) ||
      !reader.parse(args["profile"].asString(), input, true)) {
    return Answer(*response, false, Json::Value());
  }
  // Walks the stored profile's names, so a name found only in the input is dropped and no setting
  // is added. getMemberNames returns its own list, which the assignments below do not disturb.
  for (const std::string& name : current.getMemberNames()) {
    const Json::Value* supplied = input.find(name.data(), name.data() + name.size());
    // Supplied values are stored as text: 11 becomes "11" and true becomes "true". An array or
    // object cannot be converted and leaves the old value in place, while null is stored as an
    // empty string.
    if (supplied != nullptr && supplied->isConvertibleTo(Json::stringValue)) {
      current[name] = supplied->asString();
    }
  }
  Answer(*response, usbmodem_ui::SetProfile(id, current.toStyledString()) != 0, Json::Value());
}

void UnlockPUK(TALU::APIRequest* request, TALU::APIResponse* response) {
  Json::Value args;
  if (!CopyTextParams(*request, *response, {"id", "puk", "pin_new", "pin_confirm"}, args)) {
    return;
  }
  if (!HasMembers(args, {"id", "puk", "pin_new", "pin_confirm"})) {
    return Answer(*response, false, Json::Value());
  }
  // Compared before the library call, so that a mistyped confirmation does not reach the SIM.
  if (args["pin_new"].asString() != args["pin_confirm"].asString()) {
    return Answer(*response, false, Json::Value());
  }
  const int status = usbmodem_ui::UnlockPIN(args["id"].asString(), args["puk"].asString(),
                                            args["pin_new"].asString());
  // Both 0 and 1 count as success here; any other status is answered with kFailed.
  Answer(*response, status == 0 || status == 1, Json::Value());
}

}  // namespace floors

#pragma GCC diagnostic pop
