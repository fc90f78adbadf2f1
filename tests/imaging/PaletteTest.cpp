/*
 * Checks the fixed palettes entry by entry, the search for the closest entry, and the range checks
 * on entry numbers. Entries are numbered from 1. An index is a double rounded half to even, and
 * any index outside 1..Count raises a RuntimeError with ErrSubscript.
 */
#include <gtest/gtest.h>

#include "Palette.h"
#include "RuntimeError.h"

using namespace imaging;

namespace {
// Lets one EXPECT_EQ compare all three channels of an entry.
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Reads entry i through the channel accessors, which take 1-based entry numbers.
Rgb At(const cPalette& p, int i) { return {p.Red(i), p.Green(i), p.Blue(i)}; }
}  // namespace

TEST(Palette, FixedPalettesHoldTheirEntries) {
  cPalette web, half, mono, sixteen;
  web.CreateWebSafe();
  half.CreateHalfTone();
  mono.CreateMono();
  sixteen.Create16Colour();
  // In the web-safe palette, entries 1-8 and 248-256 hold fixed colours and 9-216 the cube.
  // Entries 217-247 are greys from 8, 8, 8 up to 248, 248, 248. The half-tone palette fills 125
  // entries and pads with black.
  struct Case {
    const cPalette& palette;
    int entry;
    Rgb colour;
  } cases[] = {
      {web, 1, {0, 0, 0}},          {web, 2, {128, 0, 0}},         {web, 8, {192, 192, 192}},
      {web, 9, {51, 0, 0}},         {web, 216, {204, 255, 255}},   {web, 217, {8, 8, 8}},
      {web, 247, {248, 248, 248}},  {web, 248, {128, 128, 128}},   {web, 255, {255, 255, 255}},
      {web, 256, {0, 0, 0}},        {half, 1, {0, 0, 0}},          {half, 2, {64, 0, 0}},
      {half, 6, {0, 64, 0}},        {half, 26, {0, 0, 64}},        {half, 125, {255, 255, 255}},
      {half, 126, {0, 0, 0}},       {half, 256, {0, 0, 0}},        {mono, 1, {0, 0, 0}},
      {mono, 2, {255, 255, 255}},   {sixteen, 4, {128, 128, 0}},   {sixteen, 8, {192, 192, 192}},
      {sixteen, 9, {128, 128, 128}}, {sixteen, 14, {255, 0, 255}}, {sixteen, 16, {255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(At(c.palette, c.entry), c.colour) << "entry " << c.entry;
  EXPECT_EQ(web.Count(), 256);
  EXPECT_EQ(half.Count(), 256);
  EXPECT_EQ(mono.Count(), 2);
  EXPECT_EQ(sixteen.Count(), 16);
  // The web-safe palette leaves every flag byte at 0.
  for (const auto& entry : web.Entries()) EXPECT_EQ(entry.Flags, 0);
}

// Every entry of the two tables that results below 24 bits use, not a sample of them.
TEST(Palette, TheSixteenColoursAndTheHalfToneTableEntryByEntry) {
  cPalette sixteen, half;
  sixteen.Create16Colour();
  half.CreateHalfTone();
  const Rgb expected16[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  ASSERT_EQ(sixteen.Count(), 16);
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(At(sixteen, i), expected16[i - 1]) << "16 colours, entry " << i;

  const int levels[5] = {0, 64, 128, 192, 255};
  ASSERT_EQ(half.Count(), 256);
  for (int n = 1; n <= 256; ++n) {
    // Entry n takes red from the lowest base-5 digit of n-1, green from the next and blue from the
    // highest, over the five levels. For example n = 27 gives 26 = 1 + 0*5 + 1*25, so 64, 0, 64.
    // Entries 126..256 are black.
    const Rgb want = n <= 125 ? Rgb{levels[(n - 1) % 5], levels[(n - 1) / 5 % 5], levels[(n - 1) / 25]} : Rgb{0, 0, 0};
    EXPECT_EQ(At(half, n), want) << "half-tone, entry " << n;
  }
}

// The web-safe cube leaves out the eight colours made only of 0 and 255, and has no duplicate.
TEST(Palette, WebSafeCubeIsInLoopOrderWithoutTheCorners) {
  cPalette web;
  web.CreateWebSafe();
  std::vector<Rgb> want;
  for (int b = 0; b <= 255; b += 51)
    for (int g = 0; g <= 255; g += 51)
      for (int r = 0; r <= 255; r += 51) {
        auto extreme = [](int v) { return v == 0 || v == 255; };
        if (!(extreme(r) && extreme(g) && extreme(b))) want.push_back({r, g, b});
      }
  // Six levels per channel give 216 colours. Dropping the 8 corners leaves 208, held at entries 9
  // to 216 with red changing fastest.
  ASSERT_EQ(want.size(), 208u);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(At(web, int(i) + 9), want[i]);
}

TEST(Palette, ClosestIndex) {
  // Distance is the sum of absolute channel differences, as the 30 and 354 below show. An entry
  // must be strictly nearer than 765, the largest possible sum, so black against an all-white
  // palette gives 0, as an empty palette does.
  cPalette white, half, sixteen, ties, empty;
  white.Add(255, 255, 255);
  half.CreateHalfTone();
  sixteen.Create16Colour();
  ties.Add(10, 0, 0);
  ties.Add(0, 10, 0);
  ties.Add(5, 5, 0);
  struct Case {
    const cPalette& palette;
    Rgb colour;
    int32_t want;
  } cases[] = {
      {white, {0, 0, 0}, 0},        // exactly 765 away never wins
      {white, {0, 0, 1}, 1},
      {half, {0, 0, 0}, 1},         // exact match, before the black entries 126..256
      {sixteen, {10, 10, 10}, 1},   // black at 30 beats grey at 354
      {ties, {5, 0, 0}, 1},         // entries 1 and 3 both at 5: the lower wins
      {ties, {5, 5, 0}, 3},         // the exact match wins over a nearer-numbered entry
      {empty, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.palette.ClosestIndex(c.colour.red, c.colour.green, c.colour.blue), c.want)
        << c.colour.red << "," << c.colour.green << "," << c.colour.blue;
  }
}

TEST(Palette, EntriesOutsideTheRangeAreSubscriptErrors) {
  cPalette palette;
  palette.Add(1, 2, 3);
  palette.Add(4, 5, 6);
  EXPECT_EQ(palette.Green(1.5), 5) << "1.5 rounds to the even 2";
  EXPECT_EQ(palette.Green(2.5), 5) << "2.5 rounds to the even 2";
  // 0.49 rounds to 0, below the first entry, so it fails just as 0 does.
  for (double index : {0.0, 3.0, -1.0, 0.49}) {
    try {
      palette.Red(index);
      ADD_FAILURE() << index;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), ErrSubscript);
    }
  }
  // After Clear every entry number is out of range.
  palette.Clear();
  EXPECT_EQ(palette.Count(), 0);
  EXPECT_THROW(palette.Blue(1), RuntimeError);
}
