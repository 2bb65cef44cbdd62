// The words of the library's answers, one list for both implementations: the members of a modem's
// and a SIM's data, the modem's states, the SIM's lock states and the access technologies.
// webapi/openrpc.json lists the same words, with which implementation may give which, and
// console/words.js has plain words for each.
#pragma once

#include <string>
#include <vector>

namespace modemservice {

// The members' names.
namespace member {
inline constexpr char kId[] = "id";
inline constexpr char kManufacturer[] = "manufacturer";
inline constexpr char kModel[] = "model";
inline constexpr char kFirmware[] = "firmware";
inline constexpr char kImei[] = "imei";
inline constexpr char kState[] = "state";
inline constexpr char kSignalQuality[] = "signal_quality";
inline constexpr char kAccessTechnology[] = "access_technology";
inline constexpr char kOperatorName[] = "operator_name";
inline constexpr char kMcc[] = "mcc";
inline constexpr char kMnc[] = "mnc";
inline constexpr char kIpAddress[] = "ip_address";
inline constexpr char kProfile[] = "profile";
inline constexpr char kIccid[] = "iccid";
inline constexpr char kImsi[] = "imsi";
inline constexpr char kOperator[] = "operator";
inline constexpr char kLockState[] = "lock_state";
inline constexpr char kPinProtected[] = "pin_protected";
inline constexpr char kPinAttemptsLeft[] = "pin_attempts_left";
inline constexpr char kPukAttemptsLeft[] = "puk_attempts_left";
}  // namespace member

// Which implementation may give a word.
enum Engines : unsigned { kSimulator = 1u << 0, kModemManager = 1u << 1, kBoth = 3u };

// ModemManager's states; the simulator gives five of them.
enum class ModemState {
  kFailed,
  kUnknown,
  kInitializing,
  kLocked,
  kDisabled,
  kDisabling,
  kEnabling,
  kEnabled,
  kSearching,
  kRegistered,
  kDisconnecting,
  kConnecting,
  kConnected,
};

struct StateWord {
  ModemState state;
  const char* word;
  unsigned engines;
};

// Every state, in ModemManager's order.
const std::vector<StateWord>& StateWords();
const char* StateWordOf(ModemState state);

enum class SimLock { kReady, kPinRequired, kPukRequired, kBlocked };

const char* LockWordOf(SimLock lock);
// False when `word` names no lock state.
bool LockFromWord(const std::string& word, SimLock* lock);

// ModemManager's access technologies (MMModemAccessTechnology): each a bit of a mask, with the
// library's own nickname for it.
struct TechnologyWord {
  unsigned bit;
  const char* word;
};

// In the order of their bits, lowest first.
const std::vector<TechnologyWord>& TechnologyWords();

// The mask's words as mm_modem_access_technology_build_string_from_mask writes them ("lte",
// "lte, 5gnr"); empty for no technology known or "any". Bits without a word are left out.
std::string AccessTechnologyText(unsigned mask);
// Whether `text` is one that AccessTechnologyText writes.
bool IsAccessTechnologyText(const std::string& text);

}  // namespace modemservice
