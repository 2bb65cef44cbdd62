/*
 * Binds each method name to its function and hands the table out by symbol or through GetAPITable.
 * The header must stay included: its extern declaration gives the const array external linkage.
 */
#include "methodtable.h"

#include "methods.h"

namespace {
constexpr const char* kApiName = "TALU.Core.Network.USBModem";
}

extern "C" {

// No count is exported, so the null row has to stay last.
const APIMethodEntry gTable[] = {
    {kApiName, 1, "list", usbmodem::List},
    {kApiName, 2, "get", usbmodem::Get},
    {kApiName, 1, "set", usbmodem::Set},
    {kApiName, 1, "unlocksim", usbmodem::UnlockSIM},
    {kApiName, 1, "modifypin", usbmodem::ModyfiPIN},
    {kApiName, 1, "unlockpuk", usbmodem::UnlockPUK},
    {kApiName, 1, "connect", usbmodem::Connect},
    {kApiName, 1, "disconnect", usbmodem::Disconnect},
    {kApiName, 1, "getapn", usbmodem::GetAPN},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return gTable; }
}
