#pragma once
// A colour of the result: what fills the room the pictures leave (gaps, margins, the cells of a
// grid) and what shows under transparent parts of a picture.

#include <cstdint>
#include <optional>
#include <string>

namespace imaging {

struct Colour {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// (240, 240, 240) unless a join chooses another.
inline constexpr Colour kDefaultBackground{240, 240, 240};

// "#rrggbb" or a common name ("white", "black", "grey", "navy", ...); nothing for anything else.
std::optional<Colour> ColourNamed(const std::string& text);

}  // namespace imaging
