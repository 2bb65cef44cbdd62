// The method functions of "TALU.Core.Network.USBModem", one per row of the method table.
#pragma once

#include "talu/webapi.h"

namespace usbmodem {

// All share one signature, since the method table stores them as plain function pointers. Each
// must write its outcome into `response`, as nothing is returned.
void List(TALU::APIRequest* request, TALU::APIResponse* response);
void Get(TALU::APIRequest* request, TALU::APIResponse* response);
void Set(TALU::APIRequest* request, TALU::APIResponse* response);
void UnlockSIM(TALU::APIRequest* request, TALU::APIResponse* response);
// Requests reach this as "modifypin"; the table ties that string to this spelling.
void ModyfiPIN(TALU::APIRequest* request, TALU::APIResponse* response);
void UnlockPUK(TALU::APIRequest* request, TALU::APIResponse* response);
void Connect(TALU::APIRequest* request, TALU::APIResponse* response);
void Disconnect(TALU::APIRequest* request, TALU::APIResponse* response);
void GetAPN(TALU::APIRequest* request, TALU::APIResponse* response);

}  // namespace usbmodem
