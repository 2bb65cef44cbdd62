/*
 * Builds the fixed list of requests to measure, each joining prepared library answers and
 * parameters with the module's method and its floor. The list is made on first use and not changed
 * afterwards, so pointers into it stay valid. Names such as "list/64" join the method and its
 * size.
 */
#include "scenarios.h"

#include "benchdata.h"
#include "floors.h"
#include "methods.h"

using namespace usbmodem;

namespace bench {
namespace {

Scenario ListScenario(int modems) {
  // The values follow the field order of Scenario, so reordering its fields changes their meaning
  // here. Plain List is the module's method, found through the using directive.
  Scenario scenario{"list/" + std::to_string(modems),
                    {},
                    Json::Value(Json::objectValue),
                    List,
                    floors::List,
                    modems};
  for (int i = 0; i < modems; ++i) {
    const std::string id = benchdata::ModemId(i);
    scenario.answers.modemIds.push_back(id);
    scenario.answers.modemTexts[id] = benchdata::ModemText(i);
  }
  return scenario;
}

Scenario GetScenario(bool simInfo) {
  // Both texts are prepared in either variant; only the "siminfo" parameter decides which one is
  // read.
  Scenario scenario{
      simInfo ? "get/siminfo" : "get", {}, Json::Value(Json::objectValue), Get, floors::Get, 1};
  const std::string id = benchdata::ModemId(0);
  scenario.answers.modemIds.push_back(id);
  scenario.answers.modemTexts[id] = benchdata::ModemText(0);
  scenario.answers.simTexts[id] = benchdata::SimText(0);
  scenario.params["id"] = id;
  if (simInfo) {
    scenario.params["siminfo"] = true;
  }
  return scenario;
}

Scenario SetScenario(int settings) {
  // The last 0 keeps the cost per modem out of the report, as no modem text is read.
  Scenario scenario{
      "set/" + std::to_string(settings), {}, Json::Value(Json::objectValue), Set, floors::Set, 0};
  const std::string id = benchdata::ModemId(0);
  scenario.answers.profileTexts[id] = benchdata::ProfileText(settings);
  scenario.params["id"] = id;
  scenario.params["profile"] = benchdata::ProfileChangeText(settings);
  return scenario;
}

// Needs no answers, since the service's UnlockPIN returns a fixed status. The two PINs must be
// equal, or the floor would stop before its library call.
Scenario UnlockPukScenario() {
  Scenario scenario{"unlockpuk",       {}, Json::Value(Json::objectValue), UnlockPUK,
                    floors::UnlockPUK, 0};
  scenario.params["id"] = benchdata::ModemId(1);
  scenario.params["puk"] = "87654321";
  scenario.params["pin_new"] = "4321";
  scenario.params["pin_confirm"] = "4321";
  return scenario;
}

// Names have to differ: lookup returns the first match, and the floor times are stored by name.
std::vector<Scenario> MakeScenarios() {
  std::vector<Scenario> scenarios;
  for (int modems : {1, 8, 64, 256}) {
    scenarios.push_back(ListScenario(modems));
  }
  scenarios.push_back(GetScenario(false));
  scenarios.push_back(GetScenario(true));
  for (int settings : {8, 64, 1024}) {
    scenarios.push_back(SetScenario(settings));
  }
  scenarios.push_back(UnlockPukScenario());
  return scenarios;
}

}  // namespace

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = MakeScenarios();
  return scenarios;
}

const Scenario* FindScenario(const std::string& name) {
  for (const Scenario& scenario : Scenarios()) {
    if (scenario.name == name) {
      return &scenario;
    }
  }
  return nullptr;
}

}  // namespace bench
