/*
 * Picks a part's writer: diffused reduction below 24 bits goes to the diffusing writer whatever
 * the format, a BMP to the BMP writer with the table, anything else to the encoder writer.
 */
#include "ResultWriter.h"

#include "BmpResultWriter.h"
#include "EncodedResultWriter.h"
#include "DiffusedResultWriter.h"

namespace join {

std::unique_ptr<ResultWriter> OpenResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form) {
  if (form.diffused && form.bitsPerPixel < 24) return std::make_unique<DiffusedResultWriter>(path, width, height, form);
  if (form.format == converter::OutputFormat::Bmp) {
    return std::make_unique<BmpResultWriter>(path, width, height, form.bitsPerPixel, form.table);
  }
  return std::make_unique<EncodedResultWriter>(path, width, height, form);
}

}  // namespace join
