/*
 * Runs a scenario's request through the module or its floor. Serve does just that and drops the
 * response, for timing, while Disagreement runs each side once and compares what they answered.
 * Serve relies on answers its caller has prepared; Disagreement prepares its own.
 */
#include "serve.h"

#include <utility>

namespace bench {
namespace {

// Holds copies, because the response is gone once Answer returns and a later run may overwrite the
// stored profile.
struct Outcome {
  hostframework::Response::Outcome outcome;
  int code;
  Json::Value data;
  std::string storedProfile;
};

Outcome Answer(const Scenario& scenario, Side side) {
  hostframework::Request request(scenario.params);
  hostframework::Response response;
  (side == Side::kModule ? scenario.module : scenario.floor)(&request, &response);
  return {response.outcome(), response.code(), response.data(), benchservice::StoredProfile()};
}

}  // namespace

void Serve(const Scenario& scenario, Side side, hostframework::Request& request) {
  hostframework::Response response;
  (side == Side::kModule ? scenario.module : scenario.floor)(&request, &response);
}

std::string Disagreement(const Scenario& scenario) {
  benchservice::Answers answers = scenario.answers;
  answers.keepStoredProfile = true;
  benchservice::Prepare(std::move(answers));
  const Outcome module = Answer(scenario, Side::kModule);
  const Outcome floor = Answer(scenario, Side::kFloor);
  // Puts back the scenario's own keepStoredProfile setting and clears the text kept by the two
  // runs.
  benchservice::Prepare(scenario.answers);
  // Checked first, since two sides that fail alike would otherwise pass as agreeing.
  if (module.outcome != hostframework::Response::Outcome::kSuccess) {
    return "the module does not answer with success";
  }
  if (floor.outcome != module.outcome || floor.code != module.code) {
    return "the floor answers otherwise";
  }
  if (floor.data != module.data) {
    return "the floor answers other data";
  }
  if (floor.storedProfile != module.storedProfile) {
    return "the floor stores another profile";
  }
  return std::string();
}

}  // namespace bench
