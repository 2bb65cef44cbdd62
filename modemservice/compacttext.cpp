#include "compacttext.h"

#include <json/writer.h>

namespace modemservice {

std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace modemservice
