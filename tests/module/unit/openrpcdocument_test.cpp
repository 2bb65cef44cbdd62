// The OpenRPC document webapi/openrpc.json against the method table and what each method function
// does with its parameters, so that the two cannot drift apart.
#include <json/value.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakehost.h"
#include "jsonvalues.h"
#include "methodtable.h"
#include "moduletest.h"

namespace {

constexpr int kMissingParam = 4302;
const std::string kMethodPrefix = "TALU.Core.Network.USBModem.";

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

Json::Value ReadDocument() {
  std::ifstream file(OPENRPC_DOCUMENT);
  std::ostringstream text;
  text << file.rdbuf();
  return Parsed(text.str());
}

// A value of each JSON kind, named as JSON Schema's "type" names it.
struct Sample {
  std::string type;
  Json::Value value;
};

std::vector<Sample> Samples() {
  Json::Value array(Json::arrayValue);
  array.append("1234");
  return {{"string", "1234"},
          {"integer", 7},
          {"number", 1.5},
          {"boolean", true},
          {"null", Json::Value()},
          {"array", array},
          {"object", Object({{"a", "1234"}})}};
}

bool Allows(const std::set<std::string>& types, const std::string& type) {
  return types.count(type) != 0 || (type == "integer" && types.count("number") != 0);
}

struct DocumentedParam {
  bool required;
  std::set<std::string> types;
};

class OpenRpcDocument : public ModuleTest {
 protected:
  // The node itself, or the one its "#/components/KIND/NAME" reference names.
  const Json::Value& Resolved(const Json::Value& node) const {
    if (!node.isMember("$ref")) {
      return node;
    }
    const std::string reference = node["$ref"].asString();
    const std::string prefix = "#/components/";
    EXPECT_EQ(reference.rfind(prefix, 0), 0u) << reference;
    const std::size_t slash = reference.find('/', prefix.size());
    const Json::Value& target = document["components"][reference.substr(
        prefix.size(), slash - prefix.size())][reference.substr(slash + 1)];
    EXPECT_TRUE(target.isObject()) << reference << " names nothing";
    return target;
  }

  std::map<std::string, DocumentedParam> Params(const Json::Value& method) const {
    std::map<std::string, DocumentedParam> params;
    for (const Json::Value& node : method["params"]) {
      const Json::Value& param = Resolved(node);
      DocumentedParam& documented = params[param["name"].asString()];
      documented.required = param["required"].asBool();
      const Json::Value& schema = Resolved(param["schema"]);
      // One type, or a choice of schemas of one type each.
      if (schema.isMember("type")) {
        documented.types.insert(schema["type"].asString());
      }
      for (const Json::Value& choice : schema["anyOf"]) {
        documented.types.insert(choice["type"].asString());
      }
    }
    return params;
  }

  // The parameter names that the method's 4302 errors name.
  std::set<std::string> MissingParamErrors(const Json::Value& method) const {
    std::set<std::string> names;
    for (const Json::Value& node : method["errors"]) {
      const Json::Value& error = Resolved(node);
      if (error["code"].asInt() == kMissingParam) {
        names.insert(error["data"].asString());
      }
    }
    return names;
  }

  fakes::Answer Serve(MethodFunction function, Json::Value params) {
    request = fakes::FakeRequest(std::move(params));
    fakes::FakeResponse response;
    function(&request, &response);
    EXPECT_EQ(response.answers.size(), 1u);
    return response.answers.empty() ? fakes::Answer{false, -1, Json::Value()}
                                    : response.answers.front();
  }

  // The parameter names that the last request was asked about.
  std::set<std::string> AskedFor() const {
    std::set<std::string> names;
    for (const std::string& call : request.calls) {
      names.insert(call.substr(call.find(' ') + 1));
    }
    return names;
  }

  const Json::Value document = ReadDocument();
  fakes::FakeRequest request;
};

TEST_F(OpenRpcDocument, ListsTheTablesMethodsAndNoOther) {
  EXPECT_EQ(document["openrpc"].asString().rfind("1.2.", 0), 0u);
  std::set<std::string> documented;
  for (const Json::Value& method : document["methods"]) {
    documented.insert(method["name"].asString());
    EXPECT_EQ(method["paramStructure"], "by-name") << method["name"].asString();
    EXPECT_TRUE(Resolved(method["result"]).isMember("schema")) << method["name"].asString();
    std::set<int> codes;
    for (const Json::Value& error : method["errors"]) {
      codes.insert(Resolved(error)["code"].asInt());
    }
    EXPECT_EQ(codes.count(4300), 1u) << method["name"].asString();
  }
  std::set<std::string> served;
  for (const APIMethodEntry* row = GetAPITable(); row->methodName != nullptr; ++row) {
    served.insert(kMethodPrefix + row->methodName);
  }
  EXPECT_EQ(documented, served);
}

// For every method: the names it asks the request for are the documented ones; leaving out a
// parameter answers 4302 naming it exactly where it is required; and a value of each JSON kind
// answers 4302 naming it exactly where its schema does not allow that kind.
TEST_F(OpenRpcDocument, DescribesEachParameterAsTheMethodReadsIt) {
  for (const APIMethodEntry* row = GetAPITable(); row->methodName != nullptr; ++row) {
    const std::string name = kMethodPrefix + row->methodName;
    SCOPED_TRACE(name);
    Json::Value method;
    for (const Json::Value& candidate : document["methods"]) {
      if (candidate["name"] == name) {
        method = candidate;
      }
    }
    ASSERT_TRUE(method.isObject());
    const std::map<std::string, DocumentedParam> params = Params(method);
    Json::Value valid(Json::objectValue);
    std::set<std::string> names;
    for (const auto& [param, documented] : params) {
      names.insert(param);
      for (const Sample& sample : Samples()) {
        if (Allows(documented.types, sample.type)) {
          valid[param] = sample.value;
          break;
        }
      }
      EXPECT_TRUE(valid.isMember(param)) << param << " allows no JSON kind";
    }
    EXPECT_EQ(MissingParamErrors(method), names);

    EXPECT_NE(Serve(row->methodFunction, valid).code, kMissingParam);
    EXPECT_EQ(AskedFor(), names);
    for (const auto& [param, documented] : params) {
      SCOPED_TRACE(param);
      Json::Value without = valid;
      without.removeMember(param);
      const fakes::Answer absent = Serve(row->methodFunction, without);
      EXPECT_EQ(absent.code == kMissingParam && absent.data == param, documented.required);
      for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.type);
        Json::Value with = valid;
        with[param] = sample.value;
        const fakes::Answer answer = Serve(row->methodFunction, with);
        EXPECT_EQ(answer.code == kMissingParam && answer.data == param,
                  !Allows(documented.types, sample.type));
      }
    }
  }
}

}  // namespace
