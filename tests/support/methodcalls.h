// The module's nine methods as tests call them: each one's name, its function and the parameters
// it reads, each with a value that it takes. The one place that lists them for every test.
#pragma once

#include <json/value.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "methodrequest.h"
#include "methods.h"

struct MethodParam {
  const char* name;
  Json::Value example;
  bool required;
};

struct MethodCall {
  const char* name;
  MethodFunction function;
  // The required ones in the order the method tests them, then the optional ones.
  std::vector<MethodParam> params;
};

// In the order of the module's table.
inline const std::vector<MethodCall>& MethodCalls() {
  static const std::vector<MethodCall> calls = {
      {"list", usbmodem::List, {}},
      {"get", usbmodem::Get, {{"id", "m1", true}, {"siminfo", true, false}}},
      {"set", usbmodem::Set, {{"id", "m1", true}, {"profile", R"({"apn": "new"})", true}}},
      {"unlocksim", usbmodem::UnlockSIM, {{"id", "m1", true}, {"pin_current", "1234", true}}},
      {"modifypin",
       usbmodem::ModyfiPIN,
       {{"id", "m1", true},
        {"pin_current", "1234", true},
        {"pin_protected", true, true},
        {"pin_new", "4321", false},
        {"pin_confirm", "4321", false}}},
      {"unlockpuk",
       usbmodem::UnlockPUK,
       {{"id", "m1", true},
        {"puk", "12345678", true},
        {"pin_new", "4321", true},
        {"pin_confirm", "4321", true}}},
      {"connect", usbmodem::Connect, {{"id", "m1", true}}},
      {"disconnect", usbmodem::Disconnect, {{"id", "m1", true}}},
      {"getapn", usbmodem::GetAPN, {}},
  };
  return calls;
}

// The row of the method; a name of none throws, so that a mistyped one fails its test.
inline const MethodCall& MethodCallNamed(const std::string& name) {
  for (const MethodCall& call : MethodCalls()) {
    if (name == call.name) {
      return call;
    }
  }
  throw std::out_of_range("no method " + name);
}

enum class ParamsTaken { kAll, kRequired };

// The method's example parameters, `values` replacing some of them; a value for a parameter
// that the method does not read throws.
inline MethodRequest ExampleRequest(const MethodCall& call, ParamsTaken taken,
                                    const Json::Value& values = Json::Value(Json::objectValue)) {
  MethodRequest request{call.name, call.function, Json::Value(Json::objectValue)};
  for (const MethodParam& param : call.params) {
    if (param.required || taken == ParamsTaken::kAll) {
      request.params[param.name] = param.example;
    }
  }
  for (const std::string& name : values.getMemberNames()) {
    if (!request.params.isMember(name)) {
      throw std::out_of_range(std::string(call.name) + " is not served with " + name);
    }
    request.params[name] = values[name];
  }
  return request;
}

inline MethodRequest ExampleRequest(const std::string& method, ParamsTaken taken,
                                    const Json::Value& values = Json::Value(Json::objectValue)) {
  return ExampleRequest(MethodCallNamed(method), taken, values);
}

// One example request of each method in the table's order, `values` naming the methods whose
// parameters differ from the examples.
inline std::vector<MethodRequest> ExampleRequests(
    ParamsTaken taken, const std::map<std::string, Json::Value>& values = {}) {
  for (const auto& changed : values) {
    MethodCallNamed(changed.first);
  }
  std::vector<MethodRequest> requests;
  for (const MethodCall& call : MethodCalls()) {
    const auto changed = values.find(call.name);
    requests.push_back(changed == values.end() ? ExampleRequest(call, taken)
                                               : ExampleRequest(call, taken, changed->second));
  }
  return requests;
}
