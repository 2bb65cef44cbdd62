// Serving a scenario's request as a host does: the prepared request, a fresh response.
#pragma once

#include <string>

#include "hostframework/hostcall.h"
#include "scenarios.h"

namespace bench {

void Serve(const Scenario& scenario, Side side, hostframework::Request& request);

// Empty when module and floor answer alike, with success, and store the same profile text;
// otherwise what differs. Leaves the scenario's answers prepared.
std::string Disagreement(const Scenario& scenario);

}  // namespace bench
