#include "benchdata.h"

#include <json/value.h>

#include <iterator>

#include "compacttext.h"

namespace benchdata {
namespace {

struct ModemKind {
  const char* manufacturer;
  const char* model;
};

const ModemKind kModemKinds[] = {{"Quectel", "EC25-E"},
                                 {"Sierra Wireless", "MC7455"},
                                 {"Huawei", "ME909s-120"},
                                 {"Telit", "LE910C4-EU"}};

struct Operator {
  const char* name;
  const char* mcc;
  const char* mnc;
  const char* apn;
};

const Operator kOperators[] = {{"Telekom.de", "262", "01", "internet.telekom"},
                               {"Vodafone.de", "262", "02", "web.vodafone.de"},
                               {"o2 - de", "262", "03", "internet"}};

const char* const kTechnologies[] = {"LTE", "UMTS", "LTE-A"};

// Wraps around the table: index 5 in the three operators gives entry 2. N comes from the array
// itself, so a new row needs no other change.
template <typename T, size_t N>
const T& Pick(const T (&table)[N], int index) {
  return table[static_cast<size_t>(index) % N];
}

std::string Number(int value) { return std::to_string(value); }

// Expects an index from 0 up. The first eight have fixed names; index 8 gives "option_8".
std::string SettingName(int index) {
  static const char* const kKnown[] = {"apn",     "username", "password", "auth",
                                       "ip_type", "roaming",  "mtu",      "dial_number"};
  if (index < static_cast<int>(std::size(kKnown))) {
    return kKnown[index];
  }
  return "option_" + Number(index);
}

// Strings, numbers and booleans in turn.
Json::Value SettingValue(int index, int variant) {
  // The index alone fixes the kind and the variant changes only the value. With variant 0, index 3
  // gives "value-21", 4 gives 40 and 5 gives false.
  switch (index % 3) {
    case 0:
      return Json::Value("value-" + Number(index * 7 + variant));
    case 1:
      return Json::Value(index * 10 + variant);
    default:
      return Json::Value((index + variant) % 2 == 0);
  }
}

}  // namespace

std::string ModemId(int index) { return "usb" + Number(index); }

// Table strings are pasted in without escaping, so they must hold no quotes or backslashes. The
// tables differ in length, so their pairings shift: index 5 gives the second modem kind with the
// third operator. The IMEI keeps its 15 digits while 1000000 + index has seven, and index 250
// moves the address on to 10.20.1.2.
std::string ModemText(int index) {
  const ModemKind& kind = Pick(kModemKinds, index);
  const Operator& op = Pick(kOperators, index);
  const std::string n = Number(index);
  return std::string("{\"id\": \"") + ModemId(index) + "\", \"manufacturer\": \"" +
         kind.manufacturer + "\", \"model\": \"" + kind.model + "\", \"imei\": \"86123405" +
         Number(1000000 + index) +
         "\", \"state\": \"connected\", \"signal\": {\"rssi\": " + Number(-51 - index % 40) +
         ", \"rsrp\": " + Number(-80 - index % 30) + ", \"rsrq\": " + Number(-5 - index % 10) +
         ", \"bars\": " + Number(index % 5) + "}, \"network\": {\"operator\": \"" + op.name +
         "\", \"mcc\": \"" + op.mcc + "\", \"mnc\": \"" + op.mnc + "\", \"technology\": \"" +
         Pick(kTechnologies, index) + "\", \"cell_id\": \"0A1B" + n +
         "\", \"roaming\": " + (index % 7 == 0 ? "true" : "false") +
         "}, \"connection\": {\"apn\": \"" + op.apn + "\", \"ipv4\": \"10.20." +
         Number(index / 250) + "." + Number(index % 250 + 2) +
         "\", \"dns\": [\"10.74.210.210\", \"10.74.210.211\"], \"uptime\": " +
         Number(3600 + index * 13) + "}}";
}

// Picks the operator by the same index as ModemText, so both texts of one modem name the same
// network.
std::string SimText(int index) {
  const Operator& op = Pick(kOperators, index);
  return std::string("{\"state\": \"ready\", \"iccid\": \"89490224") + Number(10000000 + index) +
         "\", \"imsi\": \"" + op.mcc + op.mnc + "1234" + Number(100000 + index) +
         "\", \"pin_protected\": true, \"pin_retries\": 3, " +
         "\"puk_retries\": 10, \"home_network\": {\"mcc\": \"" + op.mcc + "\", \"mnc\": \"" +
         op.mnc + "\", \"name\": \"" + op.name + "\"}}";
}

std::string ProfileText(int settings) {
  Json::Value profile(Json::objectValue);
  // JsonCpp keeps members sorted by name, so the text does not follow the order of i. A count of 0
  // gives an empty object.
  for (int i = 0; i < settings; ++i) {
    profile[SettingName(i)] = SettingValue(i, 0);
  }
  return profile.toStyledString();
}

std::string ProfileChangeText(int settings) {
  Json::Value change(Json::objectValue);
  for (int i = 0; i < settings; i += 2) {
    change[SettingName(i)] = SettingValue(i + 1, 1);
  }
  return modemservice::CompactText(change);
}

}  // namespace benchdata
