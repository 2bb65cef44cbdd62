// Keeps watch over the modems whose data path is up: one whose bearer the network drops, or
// that is gone (unplugged), has its data path taken down within seconds, by a thread of its own
// that ModemManager's notifications wake.
#pragma once

#include <string>

namespace mmservice {

// Watches the modem `id`, whose data path is up (brought up or adopted).
void WatchDataPath(const std::string& id);
// Stops watching it: its data path is being taken down.
void UnwatchDataPath(const std::string& id);

}  // namespace mmservice
