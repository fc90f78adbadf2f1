#pragma once
// How the window names a depth: "1 bit per pixel", "8 bits per pixel".

#include <QString>

inline QString DepthText(int bitsPerPixel) {
  return QString(bitsPerPixel == 1 ? "%1 bit per pixel" : "%1 bits per pixel").arg(bitsPerPixel);
}
