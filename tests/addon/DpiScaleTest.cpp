// The scale computation, checked bit for bit as the double JavaScript gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "DpiScale.h"

namespace {

using pexlit::DpiDeviceValues;
using pexlit::dpiScale;

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct ScaleCase {
  DpiDeviceValues values;
  double expected;  // as JavaScript prints it
};

void expectScales(const ScaleCase* begin, const ScaleCase* end) {
  for (const ScaleCase* c = begin; c != end; ++c) {
    const double got = static_cast<double>(dpiScale(c->values));
    SCOPED_TRACE(testing::Message() << "VERTRES " << c->values.vertRes << " DESKTOPVERTRES "
                                    << c->values.desktopVertRes << " LOGPIXELS " << c->values.logPixelsX
                                    << "x" << c->values.logPixelsY);
    EXPECT_EQ(bitsOf(got), bitsOf(c->expected)) << "got " << testing::PrintToString(got);
  }
}

TEST(DpiScale, TakesTheLargerOfCutRatioAndDpiInSinglePrecision) {
  const ScaleCase cases[] = {
      {{1080, 1080, 96, 96}, 1},
      {{864, 1080, 96, 96}, 1.25},
      {{720, 1080, 96, 96}, 1.5},
      {{1080, 1440, 96, 96}, 1.3300000429153442},
      {{768, 1080, 96, 96}, 1.399999976158142},
      {{1080, 1080, 120, 120}, 1.25},
      {{1080, 1080, 144, 144}, 1.5},
      {{1242, 1080, 96, 96}, 1},  // a ratio below 1 loses to the DPI candidate
      {{1080, 1080, 72, 72}, 1},  // and a DPI below 96 loses to the ratio
      {{1080, 1080, 96, 144}, 1.25},  // the DPI candidate is the mean of both axes
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(DpiScale, WithoutAScreenGivesTheDpiCandidateOrOne) {
  const ScaleCase cases[] = {
      {{0, 0, 0, 0}, 1},
      {{0, 1080, 0, 0}, 1},
      {{0, 0, 144, 144}, 1.5},
      {{0, 1080, 120, 120}, 1.25},
  };
  expectScales(std::begin(cases), std::end(cases));
}

TEST(DpiScale, ExtremeDeviceValuesNeitherOverflowNorWrap) {
  const ScaleCase cases[] = {
      {{1, INT32_MAX, 96, 96}, 2147483648.0},  // the cut ratio far beyond int range
      {{INT32_MAX, 1, INT32_MAX, INT32_MAX}, 22369622.0},  // the DPI sum beyond int range
      {{-1, 1080, 96, 96}, 1},
  };
  expectScales(std::begin(cases), std::end(cases));
}

}  // namespace
