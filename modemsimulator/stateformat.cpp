#include "stateformat.h"

#include <json/json.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "strictjsonreader.h"

namespace modemsim {

namespace {

constexpr int kMaxDelayMs = 60000;
constexpr const char* kListFails = "list_fails";

struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the members of one object, each at most once, and refuses members nobody asked for.
class Fields {
 public:
  Fields(const Json::Value& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.isObject()) {
      Fail("", "an object");
    }
  }

  const Json::Value* Member(const char* name) {
    asked_.insert(name);
    return object_.isMember(name) ? &object_[name] : nullptr;
  }

  void Text(const char* name, std::string* out) {
    if (const Json::Value* value = Member(name)) {
      if (!value->isString()) {
        Fail(name, "a string");
      }
      *out = value->asString();
    }
  }

  void RequiredText(const char* name, std::string* out) {
    if (!object_.isMember(name)) {
      throw FormatError(Where(name) + " is missing");
    }
    Text(name, out);
  }

  void Flag(const char* name, bool* out) {
    if (const Json::Value* value = Member(name)) {
      if (!value->isBool()) {
        Fail(name, "true or false");
      }
      *out = value->asBool();
    }
  }

  void Number(const char* name, int min, int max, int* out) {
    if (const Json::Value* value = Member(name)) {
      if (!value->isIntegral() || !value->isInt() || value->asInt() < min || value->asInt() > max) {
        Fail(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
      }
      *out = value->asInt();
    }
  }

  // The names of an optional array of strings.
  std::vector<std::string> Names(const char* name) {
    std::vector<std::string> names;
    if (const Json::Value* value = Member(name)) {
      if (!value->isArray()) {
        Fail(name, "an array of names");
      }
      for (const Json::Value& item : *value) {
        if (!item.isString()) {
          Fail(name, "an array of names");
        }
        names.push_back(item.asString());
      }
    }
    return names;
  }

  std::string Where(const std::string& name) const {
    return name.empty() ? where_ : where_ + "." + name;
  }

  [[noreturn]] void Fail(const std::string& name, const std::string& expected) const {
    throw FormatError(Where(name) + " must be " + expected);
  }

  void RefuseOthers() const {
    for (const std::string& name : object_.getMemberNames()) {
      if (asked_.count(name) == 0) {
        throw FormatError(Where(name) + " is not a known member");
      }
    }
  }

 private:
  const Json::Value& object_;
  std::string where_;
  std::set<std::string> asked_;
};

void ReadNetwork(const Json::Value& object, const std::string& where, Network* network) {
  Fields fields(object, where);
  fields.Flag("available", &network->available);
  fields.Text("operator_name", &network->operatorName);
  fields.Text("mcc", &network->mcc);
  fields.Text("mnc", &network->mnc);
  fields.Text("access_technology", &network->accessTechnology);
  fields.Number("signal_quality", 0, 100, &network->signalQuality);
  fields.RefuseOthers();
}

void ReadSim(const Json::Value& object, const std::string& where, Modem* modem) {
  Fields fields(object, where);
  fields.Text("iccid", &modem->simIdentity.iccid);
  fields.Text("imsi", &modem->simIdentity.imsi);
  fields.Text("operator", &modem->simIdentity.operatorName);
  SimSecurity& sim = modem->sim;
  fields.RequiredText("pin", &sim.pin);
  fields.RequiredText("puk", &sim.puk);
  fields.Flag("pin_protected", &sim.pinProtected);
  std::string lock = SimLockName(sim.lock);
  fields.Text("lock_state", &lock);
  if (!SimLockFromName(lock, &sim.lock)) {
    fields.Fail("lock_state", "\"ready\", \"sim-pin\", \"sim-puk\" or \"blocked\"");
  }
  fields.Number("pin_attempts_left", 0, SimSecurity::kPinAttempts, &sim.pinAttemptsLeft);
  fields.Number("puk_attempts_left", 0, SimSecurity::kPukAttempts, &sim.pukAttemptsLeft);
  fields.RefuseOthers();
  const std::string problem = SecurityProblem(sim);
  if (!problem.empty()) {
    throw FormatError(where + ": " + problem);
  }
}

void ReadConnection(const Json::Value& object, const std::string& where, Modem* modem) {
  Fields fields(object, where);
  fields.Flag("connected", &modem->connected);
  fields.Text("ip_address", &modem->ipAddress);
  fields.RefuseOthers();
  if (modem->connected && !modem->Registered()) {
    throw FormatError(where + ": only a modem with a ready SIM on an available network connects");
  }
  if (!modem->connected) {
    modem->ipAddress.clear();
  } else if (modem->ipAddress.empty()) {
    modem->ipAddress = ConnectionAddress(modem->id);
  }
}

Modem ReadModem(const Json::Value& object, const std::string& where) {
  Modem modem;
  Fields fields(object, where);
  fields.RequiredText("id", &modem.id);
  if (modem.id.empty()) {
    fields.Fail("id", "a non-empty string");
  }
  fields.Text("manufacturer", &modem.manufacturer);
  fields.Text("model", &modem.model);
  fields.Text("firmware", &modem.firmware);
  fields.Text("imei", &modem.imei);
  if (const Json::Value* network = fields.Member("network")) {
    ReadNetwork(*network, fields.Where("network"), &modem.network);
  }
  const Json::Value* sim = fields.Member("sim");
  if (sim == nullptr) {
    throw FormatError(fields.Where("sim") + " is missing");
  }
  ReadSim(*sim, fields.Where("sim"), &modem);
  if (const Json::Value* profile = fields.Member("profile")) {
    std::string reason;
    if (!ApplyProfileSettings(*profile, &modem.profile, &reason)) {
      throw FormatError(fields.Where("profile") + ": " + reason);
    }
  }
  if (const Json::Value* connection = fields.Member("connection")) {
    ReadConnection(*connection, fields.Where("connection"), &modem);
  }
  for (const std::string& name : fields.Names("faults")) {
    if (!modem.faults.SwitchOn(name)) {
      throw FormatError(fields.Where("faults") + ": unknown fault \"" + name + "\"");
    }
  }
  fields.RefuseOthers();
  return modem;
}

SimulatorState ReadState(const Json::Value& document) {
  SimulatorState state;
  Fields fields(document, "state");
  if (const Json::Value* timing = fields.Member("timing")) {
    Fields timingFields(*timing, fields.Where("timing"));
    timingFields.Number("sim_operation_ms", 0, kMaxDelayMs, &state.timing.simOperationMs);
    timingFields.Number("connect_ms", 0, kMaxDelayMs, &state.timing.connectMs);
    timingFields.RefuseOthers();
  }
  for (const std::string& name : fields.Names("faults")) {
    if (name != kListFails) {
      throw FormatError(fields.Where("faults") + ": unknown fault \"" + name + "\"");
    }
    state.listFails = true;
  }
  const Json::Value* modems = fields.Member("modems");
  if (modems == nullptr || !modems->isArray()) {
    fields.Fail("modems", "an array of modems");
  }
  std::set<std::string> ids;
  for (Json::ArrayIndex i = 0; i < modems->size(); ++i) {
    Modem modem = ReadModem((*modems)[i], fields.Where("modems[" + std::to_string(i) + "]"));
    if (!ids.insert(modem.id).second) {
      throw FormatError("state.modems: the id \"" + modem.id + "\" is given twice");
    }
    state.modems.push_back(std::move(modem));
  }
  fields.RefuseOthers();
  return state;
}

Json::Value NamesValue(const std::vector<std::string>& names) {
  Json::Value array(Json::arrayValue);
  for (const std::string& name : names) {
    array.append(name);
  }
  return array;
}

Json::Value ModemValue(const Modem& modem) {
  Json::Value value(Json::objectValue);
  value["id"] = modem.id;
  value["manufacturer"] = modem.manufacturer;
  value["model"] = modem.model;
  value["firmware"] = modem.firmware;
  value["imei"] = modem.imei;
  Json::Value& network = value["network"];
  network["available"] = modem.network.available;
  network["operator_name"] = modem.network.operatorName;
  network["mcc"] = modem.network.mcc;
  network["mnc"] = modem.network.mnc;
  network["access_technology"] = modem.network.accessTechnology;
  network["signal_quality"] = modem.network.signalQuality;
  Json::Value& sim = value["sim"];
  sim["iccid"] = modem.simIdentity.iccid;
  sim["imsi"] = modem.simIdentity.imsi;
  sim["operator"] = modem.simIdentity.operatorName;
  sim["pin"] = modem.sim.pin;
  sim["puk"] = modem.sim.puk;
  sim["pin_protected"] = modem.sim.pinProtected;
  sim["lock_state"] = SimLockName(modem.sim.lock);
  sim["pin_attempts_left"] = modem.sim.pinAttemptsLeft;
  sim["puk_attempts_left"] = modem.sim.pukAttemptsLeft;
  value["profile"] = ProfileSettings(modem.profile, true);
  Json::Value& connection = value["connection"];
  connection["connected"] = modem.connected;
  connection["ip_address"] = modem.ipAddress;
  value["faults"] = NamesValue(modem.faults.Names());
  return value;
}

}  // namespace

bool ParseState(const std::string& text, SimulatorState* state, std::string* reason) {
  strictjson::StrictJsonReader reader(kMaxJsonDepth, strictjson::Root::kObjectOrArray);
  Json::Value document;
  std::string error;
  try {
    switch (reader.Parse(text, &document, &error)) {
      case strictjson::Parsed::kYes:
        break;
      case strictjson::Parsed::kMalformed:
        *reason = "not valid JSON: " + error;
        return false;
      case strictjson::Parsed::kTooDeep:
        *reason = error;
        return false;
    }
    *state = ReadState(document);
  } catch (const std::exception& failure) {
    // A broken file is never fatal.
    *reason = failure.what();
    return false;
  }
  return true;
}

std::string StateText(const SimulatorState& state) {
  Json::Value document(Json::objectValue);
  document["timing"]["sim_operation_ms"] = state.timing.simOperationMs;
  document["timing"]["connect_ms"] = state.timing.connectMs;
  document["faults"] = NamesValue(state.listFails ? std::vector<std::string>{kListFails}
                                                  : std::vector<std::string>());
  Json::Value& modems = document["modems"] = Json::Value(Json::arrayValue);
  for (const Modem& modem : state.modems) {
    modems.append(ModemValue(modem));
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return Json::writeString(builder, document) + "\n";
}

}  // namespace modemsim
