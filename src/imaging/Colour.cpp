/*
 * Turns text into a colour: a '#' with exactly six hex digits read as red, green and blue bytes,
 * or one of a fixed set of names matched without regard to case.
 */
#include "Colour.h"

#include <cctype>
#include <string>
#include <utility>

namespace imaging {

std::optional<Colour> ColourNamed(const std::string& text) {
  if (text.size() == 7 && text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
    // The digits were checked first, so stoul cannot throw; "#ff8000" gives 0xff8000, that is red
    // 255, green 128, blue 0.
    const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
    return Colour{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  }
  static const std::pair<const char*, Colour> names[] = {
      {"black", {0, 0, 0}},         {"white", {255, 255, 255}},   {"grey", {128, 128, 128}},
      {"gray", {128, 128, 128}},    {"silver", {192, 192, 192}},  {"red", {255, 0, 0}},
      {"maroon", {128, 0, 0}},      {"yellow", {255, 255, 0}},    {"olive", {128, 128, 0}},
      {"lime", {0, 255, 0}},        {"green", {0, 128, 0}},       {"aqua", {0, 255, 255}},
      {"cyan", {0, 255, 255}},      {"teal", {0, 128, 128}},      {"blue", {0, 0, 255}},
      {"navy", {0, 0, 128}},        {"fuchsia", {255, 0, 255}},   {"magenta", {255, 0, 255}},
      {"purple", {128, 0, 128}},    {"orange", {255, 165, 0}},    {"lightgrey", {211, 211, 211}},
      {"lightgray", {211, 211, 211}}, {"darkgrey", {169, 169, 169}}, {"darkgray", {169, 169, 169}},
  };
  std::string lower;
  // Hex digits already take either case; names are compared lower-cased, so "Navy" finds navy, and
  // anything unlisted gives nothing.
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, colour] : names) {
    if (lower == name) return colour;
  }
  return std::nullopt;
}

}  // namespace imaging
