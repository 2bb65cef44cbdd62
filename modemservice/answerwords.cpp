#include "answerwords.h"

#include <algorithm>
#include <cstddef>

namespace modemservice {

namespace {

struct LockWord {
  SimLock lock;
  const char* word;
};

constexpr LockWord kLockWords[] = {{SimLock::kReady, "ready"},
                                   {SimLock::kPinRequired, "sim-pin"},
                                   {SimLock::kPukRequired, "sim-puk"},
                                   {SimLock::kBlocked, "blocked"}};

// How the library joins the nicknames of a mask.
constexpr char kSeparator[] = ", ";

}  // namespace

const std::vector<StateWord>& StateWords() {
  static const std::vector<StateWord> words = {
      {ModemState::kFailed, "failed", kModemManager},
      {ModemState::kUnknown, "unknown", kModemManager},
      {ModemState::kInitializing, "initializing", kModemManager},
      // The SIM is not ready.
      {ModemState::kLocked, "locked", kBoth},
      {ModemState::kDisabled, "disabled", kModemManager},
      {ModemState::kDisabling, "disabling", kModemManager},
      {ModemState::kEnabling, "enabling", kModemManager},
      {ModemState::kEnabled, "enabled", kModemManager},
      {ModemState::kSearching, "searching", kBoth},
      {ModemState::kRegistered, "registered", kBoth},
      {ModemState::kDisconnecting, "disconnecting", kModemManager},
      {ModemState::kConnecting, "connecting", kBoth},
      {ModemState::kConnected, "connected", kBoth},
  };
  return words;
}

const char* StateWordOf(ModemState state) {
  for (const StateWord& entry : StateWords()) {
    if (entry.state == state) {
      return entry.word;
    }
  }
  return "unknown";
}

const char* LockWordOf(SimLock lock) {
  for (const LockWord& entry : kLockWords) {
    if (entry.lock == lock) {
      return entry.word;
    }
  }
  return "";
}

bool LockFromWord(const std::string& word, SimLock* lock) {
  // NOLINTNEXTLINE(readability-use-anyofallof): any_of would hide the assignment in its predicate
  for (const LockWord& entry : kLockWords) {
    if (word == entry.word) {
      *lock = entry.lock;
      return true;
    }
  }
  return false;
}

const std::vector<TechnologyWord>& TechnologyWords() {
  static const std::vector<TechnologyWord> words = {
      {1u << 0, "pots"},      {1u << 1, "gsm"},        {1u << 2, "gsm-compact"},
      {1u << 3, "gprs"},      {1u << 4, "edge"},       {1u << 5, "umts"},
      {1u << 6, "hsdpa"},     {1u << 7, "hsupa"},      {1u << 8, "hspa"},
      {1u << 9, "hspa-plus"}, {1u << 10, "1xrtt"},     {1u << 11, "evdo0"},
      {1u << 12, "evdoa"},    {1u << 13, "evdob"},     {1u << 14, "lte"},
      {1u << 15, "5gnr"},     {1u << 16, "lte-cat-m"}, {1u << 17, "lte-nb-iot"},
  };
  return words;
}

std::string AccessTechnologyText(unsigned mask) {
  std::string text;
  // "any" is every bit: no technology in particular.
  if (mask == ~0u) {
    return text;
  }
  for (const TechnologyWord& entry : TechnologyWords()) {
    if ((mask & entry.bit) != 0) {
      text += (text.empty() ? "" : kSeparator);
      text += entry.word;
    }
  }
  return text;
}

bool IsAccessTechnologyText(const std::string& text) {
  unsigned mask = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(kSeparator, start);
    end = end == std::string::npos ? text.size() : end;
    const std::string word = text.substr(start, end - start);
    const auto& words = TechnologyWords();
    const auto entry = std::find_if(words.begin(), words.end(),
                                    [&word](const TechnologyWord& w) { return word == w.word; });
    if (entry == words.end()) {
      return false;
    }
    mask |= entry->bit;
    start = end == text.size() ? end : end + sizeof(kSeparator) - 1;
  }
  // In the library's order, each word once, nothing left dangling.
  return AccessTechnologyText(mask) == text;
}

}  // namespace modemservice
