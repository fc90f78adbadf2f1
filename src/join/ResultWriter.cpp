#include "ResultWriter.h"

#include "BmpResultWriter.h"
#include "HeldResultWriter.h"

namespace join {

std::unique_ptr<ResultWriter> OpenResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form) {
  if (form.diffused && form.bitsPerPixel < 24) return std::make_unique<HeldResultWriter>(path, width, height, form, form.diffused);
  if (form.format == converter::OutputFormat::Bmp) {
    return std::make_unique<BmpResultWriter>(path, width, height, form.bitsPerPixel, form.table);
  }
  return std::make_unique<HeldResultWriter>(path, width, height, form, std::nullopt);
}

}  // namespace join
