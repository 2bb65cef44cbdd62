// The default modems: the text of modemsimulator/examples/modems.json, which the build puts in.
#pragma once

namespace modemsim {

extern const char kDefaultStateText[];

}  // namespace modemsim
