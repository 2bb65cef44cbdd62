#include "stateformat.h"

#include <json/json.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "answerwords.h"
#include "modemfields.h"
#include "strictjsonreader.h"

namespace modemsim {

namespace {

// The upper bound, itself allowed, of both delays in "timing": one minute.
constexpr int kMaxDelayMs = 60000;
constexpr const char* kListFails = "list_fails";

// Thrown by the checks below and caught in ParseState, where its text becomes the caller's reason.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the members of one object, each at most once, and refuses members nobody asked for.
class Fields {
 public:
  // Keeps a reference, so the JSON value must outlive this object. The check comes first because
  // JsonCpp's member lookups throw on a value that is neither an object nor null.
  Fields(const Json::Value& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.isObject()) {
      Fail("", "an object");
    }
  }

  // Notes the name even when the member is absent. A member given as null comes back as a pointer
  // to a null value, not as nullptr, so the typed readers refuse it instead of taking it as
  // absent.
  const Json::Value* Member(const char* name) {
    asked_.insert(name);
    return object_.isMember(name) ? &object_[name] : nullptr;
  }

  // An absent member leaves *out alone, so the default already in the struct stands; Flag and
  // Number do the same.
  void Text(const char* name, std::string* out) {
    if (const Json::Value* value = Member(name)) {
      if (!value->isString()) {
        Fail(name, "a string");
      }
      *out = value->asString();
    }
  }

  void Require(const char* name) const {
    if (!object_.isMember(name)) {
      throw FormatError(Where(name) + " is missing");
    }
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
      // isInt() has to come before asInt(), which throws outside the range of int. 20 and 20.0
      // pass; 20.5 and 3000000000 are refused here with the member's path.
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

  // Paths grow as reading descends: "sim" within "state.modems[1]" gives "state.modems[1].sim". An
  // empty name means the object itself.
  std::string Where(const std::string& name) const {
    return name.empty() ? where_ : where_ + "." + name;
  }

  [[noreturn]] void Fail(const std::string& name, const std::string& expected) const {
    throw FormatError(Where(name) + " must be " + expected);
  }

  // Call it last: a member not yet asked for counts as unknown. This is how a misspelt optional
  // member is reported instead of silently leaving its default.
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

// Reads one member that the table names, with the checks of its kind.
class FieldReader {
 public:
  // A visitor for std::visit: the type held in field.value selects the overload, and `in` gives
  // the modem's own member to write to.
  FieldReader(Fields& fields, const ModemField& field, Modem* modem)
      : fields_(fields), field_(field), modem_(modem) {}

  void operator()(const Reach<std::string>& text) const {
    std::string& out = text.in(*modem_);
    fields_.Text(field_.name, &out);
    // ReadPart has already required the member, so this catches one that is present but "".
    if (field_.need == Need::kNonEmpty && out.empty()) {
      fields_.Fail(field_.name, "a non-empty string");
    }
  }

  void operator()(const Reach<bool>& flag) const { fields_.Flag(field_.name, &flag.in(*modem_)); }

  void operator()(const Number& number) const {
    fields_.Number(field_.name, number.min, number.max, &number.reach.in(*modem_));
  }

  void operator()(const Reach<SimLock>& lock) const {
    SimLock& out = lock.in(*modem_);
    std::string name = modemservice::LockWordOf(out);
    fields_.Text(field_.name, &name);
    if (!modemservice::LockFromWord(name, &out)) {
      fields_.Fail(field_.name, "\"ready\", \"sim-pin\", \"sim-puk\" or \"blocked\"");
    }
  }

 private:
  Fields& fields_;
  const ModemField& field_;
  Modem* modem_;
};

// The part "" stands for the modem's own members. Unknown members are not refused here, because
// the modem object also holds members outside the table, which ReadModem asks for itself.
void ReadPart(Fields& fields, const std::string& part, Modem* modem) {
  for (const ModemField& field : ModemFields()) {
    if (field.part != part) {
      continue;
    }
    if (field.need != Need::kDefaulted) {
      fields.Require(field.name);
    }
    std::visit(FieldReader(fields, field, modem), field.value);
  }
}

// Reads the table's members of one of the modem's objects, and no others.
void ReadObject(const Json::Value& object, const std::string& where, const char* part,
                Modem* modem) {
  Fields fields(object, where);
  ReadPart(fields, part, modem);
  fields.RefuseOthers();
}

void CheckSim(const std::string& where, const SimSecurity& sim) {
  const std::string problem = SecurityProblem(sim);
  if (!problem.empty()) {
    throw FormatError(where + ": " + problem);
  }
}

// So that a client tested on the simulator knows every word that ModemManager gives.
void CheckAccessTechnology(const std::string& where, const std::string& text) {
  if (!modemservice::IsAccessTechnologyText(text)) {
    throw FormatError(where + "." + modemservice::member::kAccessTechnology +
                      " must be ModemManager's words, joined by \", \" in its order (\"lte\", "
                      "\"lte, 5gnr\")");
  }
}

// Brings flag and address into line: a connected modem ends with an address, the given one or one
// derived from its id, and an unconnected modem loses whatever address the file gave.
void SettleConnection(const std::string& where, Modem* modem) {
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
  ReadPart(fields, "", &modem);
  if (const Json::Value* network = fields.Member("network")) {
    ReadObject(*network, fields.Where("network"), "network", &modem);
    CheckAccessTechnology(fields.Where("network"), modem.network.accessTechnology);
  }
  fields.Require("sim");
  ReadObject(*fields.Member("sim"), fields.Where("sim"), "sim", &modem);
  CheckSim(fields.Where("sim"), modem.sim);
  if (const Json::Value* profile = fields.Member("profile")) {
    std::string reason;
    if (!ApplyProfileSettings(*profile, &modem.profile, &reason)) {
      throw FormatError(fields.Where("profile") + ": " + reason);
    }
  }
  if (const Json::Value* connection = fields.Member("connection")) {
    ReadObject(*connection, fields.Where("connection"), "connection", &modem);
    SettleConnection(fields.Where("connection"), &modem);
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
  // Unlike "timing" and "faults", this member is mandatory, though an empty array will do. Fail
  // does not return, so the pointer is not null below.
  if (modems == nullptr || !modems->isArray()) {
    fields.Fail("modems", "an array of modems");
  }
  std::set<std::string> ids;
  for (Json::ArrayIndex i = 0; i < modems->size(); ++i) {
    Modem modem = ReadModem((*modems)[i], fields.Where("modems[" + std::to_string(i) + "]"));
    // Ids must be unique because modems are looked up by id, and SimulatorState::Find stops at the
    // first match.
    if (!ids.insert(modem.id).second) {
      throw FormatError("state.modems: the id \"" + modem.id + "\" is given twice");
    }
    state.modems.push_back(std::move(modem));
  }
  fields.RefuseOthers();
  return state;
}

Json::Value NamesValue(const std::vector<std::string>& names) {
  // Typed as an array from the start, so that no names are written as [] and not as null, which
  // Fields::Names would refuse on the next read.
  Json::Value array(Json::arrayValue);
  for (const std::string& name : names) {
    array.append(name);
  }
  return array;
}

Json::Value ModemValue(const Modem& modem) {
  Json::Value value(Json::objectValue);
  for (const ModemField& field : ModemFields()) {
    // Indexing by part creates the nested object at its first field and finds the same one for
    // later fields.
    Json::Value& object = *field.part == '\0' ? value : value[field.part];
    object[field.name] = FieldJson(field, modem);
  }
  value["profile"] = ProfileSettings(modem.profile, true);
  value["faults"] = NamesValue(modem.faults.Names());
  return value;
}

}  // namespace

// *state is assigned only after ReadState returns, so a text that fails leaves the caller's state
// as it was.
bool ParseState(const std::string& text, SimulatorState* state, std::string* reason) {
  // Made afresh for each call, as one reader must not serve two threads at once. A top-level array
  // passes the parser but is then refused by Fields: "state must be an object".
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
  // Set to an array even when there are no modems, since ReadState insists on one.
  Json::Value& modems = document["modems"] = Json::Value(Json::arrayValue);
  for (const Modem& modem : state.modems) {
    modems.append(ModemValue(modem));
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return Json::writeString(builder, document) + "\n";
}

}  // namespace modemsim
