#pragma once
// cDIBSectionSave: writes a cDIBSection as an uncompressed BMP at 1, 4, 8 or 24 bits per pixel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ColourDepth.h"
#include "DibSection.h"
#include "Palette.h"

namespace imaging {

// The colour table a saved file gets from the palette: its first `entries` colours, black past them.
std::vector<RgbQuad> TableOf(const cPalette& palette, size_t entries);

class cDIBSectionSave {
 public:
  // True when the whole file was written. Below 24 bits cDIB ends up holding the saved colours,
  // and the file's colour table is cPal's (its first 2, 16 or 256 entries); without one (null),
  // the fixed table of the depth: black and white, the 16 colours, or at 8 bits the half-tone
  // palette, which cPal then receives. An unknown depth writes
  // nothing and gives False. Error 17 when the file cannot be created.
  // ReductionDiffuse maps the picture to cPal with error diffusion (whatever the depth);
  // ReductionAuto makes black and white with diffusion at 1 bit, the 16 colours with diffusion at
  // 4 bits (cPal receives them) and an optimal palette of 236 colours at 8 bits (cPal receives it).
  bool Save(const std::string& sFileName, cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal,
            eOutputColourDepth depth = Output256Colour, eColourReductionMethod method = ReductionNone);
  // The picture Save writes, at the depth: for 1, 4 and 8 bits a new indexed bitmap made by the
  // same rules (cDIB and cPal changed as Save changes them); for 24 bits null (cDIB's own bitmap is
  // the picture). Null for an unknown depth too, and when the bitmap cannot be made.
  std::unique_ptr<Bitmap> Convert(cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal, eOutputColourDepth depth,
                                  eColourReductionMethod method);
  bool Save(const std::string& sFileName, cDIBSection& cDIB) {
    std::shared_ptr<cPalette> none;
    return Save(sFileName, cDIB, none);
  }

  // Where the optimal palette asks its question; none: it goes on.
  void SetQuestions(QuestionSeam* questions) { questions_ = questions; }

 private:
  void Reduce(cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal, eOutputColourDepth depth,
              eColourReductionMethod method);

  QuestionSeam* questions_ = nullptr;
};

}  // namespace imaging
