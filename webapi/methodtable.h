// What the module exports to the host: its method table.
#pragma once

#include "talu/webapi.h"

#define USBMODEM_EXPORT __attribute__((visibility("default")))

extern "C" {
USBMODEM_EXPORT extern const APIMethodEntry
    gTable[];  // NOLINT(readability-identifier-naming): the host looks it up by this name
USBMODEM_EXPORT const APIMethodEntry* GetAPITable();
}
