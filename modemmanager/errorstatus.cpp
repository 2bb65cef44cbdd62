#include "errorstatus.h"

#include <iterator>

namespace mmservice {

namespace {

struct ErrorStatus {
  const char* name;
  SimStatus status;
};

// `kSimWrongPin` stands for the code the operation was given.
const ErrorStatus kErrorStatuses[] = {
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.IncorrectPassword", kSimWrongPin},
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.SimPuk", kSimNotAllowedNow},
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.SimPin", kSimNotAllowedNow},
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.SimFailure", kSimBlocked},
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.SimWrong", kSimBlocked},
    {"org.freedesktop.ModemManager1.Error.MobileEquipment.SimBusy", kSimBusy},
    {"org.freedesktop.ModemManager1.Error.Core.InProgress", kSimBusy},
    {"org.freedesktop.ModemManager1.Error.Core.Retry", kSimBusy},
    {"org.freedesktop.ModemManager1.Error.Core.WrongState", kSimNotAllowedNow},
    {"org.freedesktop.ModemManager1.Error.Core.WrongSimState", kSimNotAllowedNow},
    // The daemon gone, or the modem's objects with it.
    {"org.freedesktop.DBus.Error.ServiceUnknown", kSimNoModemManager},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", kSimNoModemManager},
    {"org.freedesktop.DBus.Error.UnknownObject", kSimNoSuchModem},
};

}  // namespace

SimStatus SimStatusOfError(const std::string& name, SimStatus wrongCode) {
  for (const ErrorStatus& entry : kErrorStatuses) {
    if (name == entry.name) {
      return entry.status == kSimWrongPin ? wrongCode : entry.status;
    }
  }
  return kSimOtherFailure;
}

}  // namespace mmservice
