/*
 * Turns a cDIBSection into a 1-, 4- or 8-bit indexed bitmap and writes it as a BMP. Convert may
 * first run Reduce, which maps the picture's colours with cColourReduceDIB. It then makes the
 * indexed bitmap with its colour table and blits the 24-bit pixels into it, where BitBlt gives
 * each pixel the nearest colour of the table. Save hands 24 bits straight to
 * cDIBSection::SavePicture and otherwise writes what Convert returns. cPal works both ways: Reduce
 * and the 8-bit table may replace the caller's palette.
 */
#include "DibSectionSave.h"

#include <vector>

#include "BmpFileWriter.h"
#include "ColourReduce.h"
#include "RuntimeError.h"

namespace imaging {

std::vector<RgbQuad> TableOf(const cPalette& palette, size_t entries) {
  std::vector<RgbQuad> colours;
  // Entries are reordered as blue, green, red quads, and the vector overload then trims or pads
  // them to the required count.
  for (const PaletteEntry& e : palette.Entries()) colours.push_back({e.blue, e.green, e.red, 0});
  return TableOf(colours, entries);
}

namespace {

// The output bitmap of the depth with its colour table; null for an unknown depth.
std::unique_ptr<Bitmap> CreateOutputBitmap(int32_t width, int32_t height, eOutputColourDepth depth,
                                           std::shared_ptr<cPalette>& cPal) {
  cPalette fixed;
  switch (depth) {
    case OutputMono:
      if (!cPal) fixed.CreateMono();
      return Bitmap::Create(width, height, 1, TableOf(cPal ? *cPal : fixed, 2));
    case Output16Colour:
      if (!cPal) fixed.Create16Colour();
      return Bitmap::Create(width, height, 4, TableOf(cPal ? *cPal : fixed, 16));
    case Output256Colour:
      // Unlike the 1- and 4-bit cases, the half-tone table is stored in cPal itself, so the caller
      // receives it.
      if (!cPal) {
        cPal = std::make_shared<cPalette>();
        cPal->CreateHalfTone();
      }
      return Bitmap::Create(width, height, 8, TableOf(*cPal, 256));
    default:
      return nullptr;
  }
}

}  // namespace

// Leaves cDIB holding the reduced picture; with ReductionAuto at 4 and 8 bits, cPal the palette
// made for it.
void cDIBSectionSave::Reduce(cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal, eOutputColourDepth depth,
                             eColourReductionMethod method) {
  cColourReduceDIB reducer;
  cDIBSection work;
  // work is scratch space for the reducers, which copy their result back into cDIB.
  auto makeWork = [&] { work.Create(cDIB.Width(), cDIB.Height()); };
  // Diffusion ignores the depth and maps to cPal exactly as given.
  if (method == ReductionDiffuse) {
    makeWork();
    reducer.ApplyPalette(cDIB, work, cPal.get(), true);
    return;
  }
  switch (depth) {
    case OutputMono:
      makeWork();
      reducer.BlackAndWhite(cDIB, work);
      break;
    case Output16Colour:
      cPal = std::make_shared<cPalette>();
      cPal->Create16Colour();
      makeWork();
      reducer.ApplyPalette(cDIB, work, cPal.get(), true);
      break;
    case Output256Colour:
      cPal = std::make_shared<cPalette>();
      cPal->SetQuestions(questions_);
      // The palette is built from cDIB's own pixels, with 236 colours and 6 levels, and is applied
      // without diffusion.
      cPal->CreateOptimal(cDIB, 236, 6);
      makeWork();
      reducer.ApplyPalette(cDIB, work, cPal.get(), false);
      break;
    default:
      break;
  }
}

bool cDIBSectionSave::Save(const std::string& sFileName, cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal,
                           eOutputColourDepth depth, eColourReductionMethod method) {
  if (depth == OutputTrueColour) return cDIB.SavePicture(sFileName);
  const auto output = Convert(cDIB, cPal, depth, method);
  if (!output) return false;
  return WriteBmpFile(sFileName, InfoHeaderOf(*output), output->ColourTable(), output->Bits());
}

std::unique_ptr<Bitmap> cDIBSectionSave::Convert(cDIBSection& cDIB, std::shared_ptr<cPalette>& cPal,
                                                 eOutputColourDepth depth, eColourReductionMethod method) {
  if (depth == OutputTrueColour) return nullptr;
  // With ReductionNone the blit's nearest-colour result is copied back below, so cDIB ends up
  // holding the saved colours just as it does after a reduction.
  const bool copyBack = method == ReductionNone;
  if (method == ReductionDiffuse || method == ReductionAuto) Reduce(cDIB, cPal, depth, method);

  auto output = CreateOutputBitmap(cDIB.Width(), cDIB.Height(), depth, cPal);
  if (!output) return nullptr;

  auto context = CreateCompatibleContext(nullptr);
  Bitmap* previous = context->Select(output.get());
  cDIB.PaintPicture(context.get(), 0, 0, -1, -1, 0, 0, SRCCOPY);
  if (copyBack) cDIB.LoadPictureBlt(context.get(), 0, 0, -1, -1, SRCCOPY);
  // The stock bitmap is reselected before the context is destroyed, so the context never points at
  // output.
  context->Select(previous);
  return output;
}

}  // namespace imaging
