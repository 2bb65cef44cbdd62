// The shared words against libmm-glib's own: each access technology is the library's nickname,
// and a mask is written as the library writes it.
#include "answerwords.h"

#include <gtest/gtest.h>
#include <libmm-glib.h>

#include <string>

namespace {

std::string LibraryText(unsigned mask) {
  gchar* text =
      mm_modem_access_technology_build_string_from_mask(static_cast<MMModemAccessTechnology>(mask));
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

TEST(AnswerWordsOfModemManagerTest, AreTheLibrarysNicknamesAndCombinations) {
  for (const modemservice::TechnologyWord& entry : modemservice::TechnologyWords()) {
    EXPECT_EQ(LibraryText(entry.bit), entry.word);
  }
  const unsigned masks[] = {
      MM_MODEM_ACCESS_TECHNOLOGY_LTE | MM_MODEM_ACCESS_TECHNOLOGY_5GNR,
      MM_MODEM_ACCESS_TECHNOLOGY_GSM | MM_MODEM_ACCESS_TECHNOLOGY_UMTS |
          MM_MODEM_ACCESS_TECHNOLOGY_HSPA_PLUS | MM_MODEM_ACCESS_TECHNOLOGY_LTE,
      MM_MODEM_ACCESS_TECHNOLOGY_LTE_CAT_M | MM_MODEM_ACCESS_TECHNOLOGY_LTE_NB_IOT,
  };
  for (unsigned mask : masks) {
    EXPECT_EQ(modemservice::AccessTechnologyText(mask), LibraryText(mask));
  }
  // Every technology the library knows has a word: the highest bit is the last word's.
  unsigned known = 0;
  for (const modemservice::TechnologyWord& entry : modemservice::TechnologyWords()) {
    known |= entry.bit;
  }
  EXPECT_EQ(LibraryText(known << 1 & ~known), "") << "a technology the table does not name";
}

}  // namespace
