#include "simcodes.h"

#include <algorithm>
#include <cctype>

namespace modemservice {

namespace {

bool Digits(const std::string& code, size_t shortest, size_t longest) {
  return code.size() >= shortest && code.size() <= longest &&
         std::all_of(code.begin(), code.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool IsPinShape(const std::string& pin) { return Digits(pin, 4, 8); }

bool IsPukShape(const std::string& puk) { return Digits(puk, 8, 8); }

}  // namespace modemservice
