// wideToAnsi on POSIX, where the narrow encoding of process and file names
// is UTF-8: every UTF-16 form, and the unpaired surrogate that has no narrow
// form.
#include <gtest/gtest.h>

#include <string>

#include "AnsiText.h"

namespace {

TEST(WideToAnsi, GivesUtf8) {
  const struct {
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {u"", ""},
      {u"Client.exe", "Client.exe"},
      {u"caf\u00e9", "caf\xc3\xa9"},                 // two bytes
      {u"\u20ac", "\xe2\x82\xac"},                   // three bytes
      {u"\U0001F600", "\xf0\x9f\x98\x80"},           // a surrogate pair, four bytes
      {std::u16string(1, u'\xd800') + u"x", "?x"},   // an unpaired surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.narrow, tolvern::wideToAnsi(c.wide.c_str()).get());
  }
}

}  // namespace
