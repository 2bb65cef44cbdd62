// What one call of a served method comes to, as the JSON-RPC layer answers it.
#pragma once

#include <json/value.h>

namespace webapihost {

struct CallOutcome {
  enum class Kind {
    kSuccess,        // data is the success data
    kModuleError,    // code and data are the module's error answer
    kUnknownMethod,  // no row serves the method
    kInternal,       // the function threw, or did not answer exactly once
  };
  Kind kind;
  int code;
  Json::Value data;
};

}  // namespace webapihost
