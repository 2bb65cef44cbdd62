#include "methodtable.h"

#include "methods.h"

namespace {
constexpr const char* kApiName = "TALU.Core.Network.USBModem";
}

extern "C" {

const APIMethodEntry gTable[] = {
    {kApiName, 1, "list", List},
    {kApiName, 2, "get", Get},
    {kApiName, 1, "set", Set},
    {kApiName, 1, "unlocksim", UnlockSIM},
    {kApiName, 1, "modifypin", ModyfiPIN},
    {kApiName, 1, "unlockpuk", UnlockPUK},
    {kApiName, 1, "connect", Connect},
    {kApiName, 1, "disconnect", Disconnect},
    {kApiName, 1, "getapn", GetAPN},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return gTable; }
}
