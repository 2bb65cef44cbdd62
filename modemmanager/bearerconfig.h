// A connected bearer's data interface and IP configuration as the data path takes them, from
// ModemManager's Bearer properties `Interface`, `Ip4Config` and `Ip6Config`.
#pragma once

#include <gio/gio.h>

#include "datapath.h"

namespace mmservice {

// Any of the three may be null (not given); a dictionary's members of the wrong type are left
// out, as ModemManager leaves out what it does not know.
datapath::Bearer BearerOf(GVariant* interface, GVariant* ipv4, GVariant* ipv6);

// Why the data path cannot be brought up from `bearer`, for the log; empty where it can.
std::string WhyUnusable(const datapath::Bearer& bearer);

}  // namespace mmservice
