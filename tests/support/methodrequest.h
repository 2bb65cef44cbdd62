// A request of one of the module's methods: its name, its function and its parameters.
#pragma once

#include <json/value.h>

#include "talu/webapi.h"

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

struct MethodRequest {
  const char* method;
  MethodFunction function;
  Json::Value params;
};
