// What the module exports to the host: its method table.
#pragma once

#include "talu/webapi.h"

#define USBMODEM_EXPORT __attribute__((visibility("default")))

extern "C" {
USBMODEM_EXPORT extern const APIMethodEntry gTable[];
USBMODEM_EXPORT const APIMethodEntry* GetAPITable();
}
