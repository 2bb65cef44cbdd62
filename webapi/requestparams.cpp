#include "requestparams.h"

namespace {

bool ReadConverted(TALU::APIRequest& request, const char* name, Json::ValueType kind,
                   Json::Value& value) {
  value = request.GetParam(name, Json::Value());
  return value.isConvertibleTo(kind);
}

}  // namespace

bool HasParam(TALU::APIRequest& request, const char* name) { return request.HasParam(name) != 0; }

const char* FirstMissingParam(TALU::APIRequest& request, const Param* begin, const Param* end) {
  for (const Param* param = begin; param != end; ++param) {
    if (!HasParam(request, param->name)) {
      return param->name;
    }
  }
  return nullptr;
}

bool ReadText(TALU::APIRequest& request, const char* name, std::string& text) {
  Json::Value value;
  if (!ReadConverted(request, name, Json::stringValue, value)) {
    return false;
  }
  text = value.asString();
  return true;
}

bool ReadFlag(TALU::APIRequest& request, const char* name, bool& flag) {
  Json::Value value;
  if (!ReadConverted(request, name, Json::booleanValue, value)) {
    return false;
  }
  flag = value.asBool();
  return true;
}

bool ReadParam(TALU::APIRequest& request, const Param& param, Json::Value& value) {
  if (param.kind == ParamKind::Flag) {
    bool flag = false;
    if (!ReadFlag(request, param.name, flag)) {
      return false;
    }
    value = flag;
    return true;
  }
  std::string text;
  if (!ReadText(request, param.name, text)) {
    return false;
  }
  value = Json::Value(text);
  return true;
}
