// The texts a modem service library hands out, made up but shaped like a real modem's.
#pragma once

#include <string>

namespace benchdata {

// "usb0", "usb1", ...
std::string ModemId(int index);

// About 400 bytes with nested objects; distinct for every index.
std::string ModemText(int index);

std::string SimText(int index);

// A profile of `settings` settings, strings, numbers and booleans, in the library's styled form.
std::string ProfileText(int settings);

// A client's input that changes every other setting of that profile, with values of every kind.
std::string ProfileChangeText(int settings);

}  // namespace benchdata
