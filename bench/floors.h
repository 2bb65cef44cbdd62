// The least each method can cost: its prescribed parsing and library calls done directly with
// JsonCpp, with no helper, copy or lookup beyond what the method's algorithm asks for.
#pragma once

#include "talu/webapi.h"

namespace floors {

// N parses of the modem texts, the values moved into one array.
void List(TALU::APIRequest* request, TALU::APIResponse* response);
// One parse of the modem data or SIM data.
void Get(TALU::APIRequest* request, TALU::APIResponse* response);
// Both parses, one pass over the member names, one styled text.
void Set(TALU::APIRequest* request, TALU::APIResponse* response);
// Parameters copied, the confirmation compared, one library call.
void UnlockPUK(TALU::APIRequest* request, TALU::APIResponse* response);

}  // namespace floors
