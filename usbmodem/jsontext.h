// The one way the module reads JSON: JsonCpp's Reader, comments collected.
#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <istream>
#include <string>

namespace usbmodem {

// One reader for the texts of one operation, so that its set-up is paid once; every parse starts
// afresh. False when the text does not parse; `value` then keeps what the reader stored before it
// stopped. A text nested deeper than the reader allows counts as one that does not parse.
class JsonTextReader {
 public:
  JsonTextReader();
  ~JsonTextReader();
  JsonTextReader(const JsonTextReader&) = delete;
  JsonTextReader& operator=(const JsonTextReader&) = delete;

  bool Parse(const std::string& text, Json::Value& value);
  bool Parse(std::istream& stream, Json::Value& value);

 private:
// Json::Reader is deprecated upstream, but its leniency is what the device's texts are written for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::Reader reader_;
#pragma GCC diagnostic pop
};

// One text, with a reader of its own.
bool ParseJsonText(const std::string& text, Json::Value& value);
bool ParseJsonStream(std::istream& stream, Json::Value& value);

}  // namespace usbmodem
