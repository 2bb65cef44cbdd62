/*
 * Turns loosely typed JSON parameters into strings and flags by testing convertibility before
 * converting, so a bad value yields false instead of a jsoncpp exception. Outputs are written only
 * on success.
 */
#include "requestparams.h"

namespace usbmodem {

bool HasParam(TALU::APIRequest& request, const char* name) { return request.HasParam(name) != 0; }

// Searches in array order; an empty range gives nullptr.
const char* FirstMissingParam(TALU::APIRequest& request, const Param* begin, const Param* end) {
  for (const Param* param = begin; param != end; ++param) {
    if (!HasParam(request, param->name)) {
      return param->name;
    }
  }
  return nullptr;
}

// Numbers and booleans convert too: 5 becomes "5". Null passes as an empty string, so callers
// needing a value call HasParam first.
bool ReadText(TALU::APIRequest& request, const char* name, std::string& text) {
  const Json::Value value = request.GetParam(name, Json::Value());
  if (!value.isConvertibleTo(Json::stringValue)) {
    return false;
  }
  text = value.asString();
  return true;
}

bool ReadFlag(TALU::APIRequest& request, const char* name, bool& flag) {
  const Json::Value value = request.GetParam(name, Json::Value());
  if (!value.isConvertibleTo(Json::booleanValue)) {
    return false;
  }
  flag = value.asBool();
  return true;
}

// Flags are stored as JSON booleans and anything else as strings, so 1 becomes true for kFlag but
// "1" for kText.
bool CopyParam(TALU::APIRequest& request, const Param& param, Json::Value& args) {
  if (param.kind == ParamKind::kFlag) {
    bool flag = false;
    if (!ReadFlag(request, param.name, flag)) {
      return false;
    }
    args[param.name] = flag;
    return true;
  }
  std::string text;
  if (!ReadText(request, param.name, text)) {
    return false;
  }
  args[param.name] = text;
  return true;
}

}  // namespace usbmodem
