// The requests measured, each served by the module and by its floor.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "benchmodemservice.h"
#include "talu/webapi.h"

namespace bench {

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

struct Scenario {
  std::string name;
  benchservice::Answers answers;
  Json::Value params;
  MethodFunction module;
  MethodFunction floor;
  // How many modems one request reads, for the cost per modem; 0 where it reads none.
  int modems;
};

enum class Side { kModule, kFloor };

const std::vector<Scenario>& Scenarios();
const Scenario* FindScenario(const std::string& name);

}  // namespace bench
