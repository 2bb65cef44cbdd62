#include "textcache.h"

#include <json/json.h>

#include "compacttext.h"
#include "profile.h"

namespace modemsim {

namespace {

struct TextRecipe {
  Json::Value (*build)(const Modem& modem, bool connecting);
  bool Faults::*garbled;
};

// Indexed by TextKind.
const TextRecipe kRecipes[] = {
    {[](const Modem& modem, bool connecting) { return ModemData(modem, connecting); },
     &Faults::modemDataGarbled},
    {[](const Modem& modem, bool) { return SimData(modem); }, &Faults::simDataGarbled},
    {[](const Modem& modem, bool) { return ProfileSettings(modem.profile, true); },
     &Faults::profileGarbled},
};

std::string WriteText(TextKind kind, const Modem& modem, bool connecting) {
  const TextRecipe& recipe = kRecipes[static_cast<int>(kind)];
  std::string text = modemservice::CompactText(recipe.build(modem, connecting));
  // Half of the text, as a modem that stops answering mid-reply leaves it.
  if (modem.faults.*recipe.garbled) {
    text.resize(text.size() / 2);
  }
  return text;
}

}  // namespace

const std::string& TextCache::Get(TextKind kind, const Modem& modem, bool connecting) {
  std::optional<std::string>& text = texts_[modem.id][static_cast<int>(kind)];
  if (!text) {
    text = WriteText(kind, modem, connecting);
  }
  return *text;
}

}  // namespace modemsim
