/*
 * Probes every row of the image list before a join. ProbeList reads each row's text and headers
 * under the error trap. It collects each picture's ICC profile, size and bits per pixel, and the
 * result's depth follows from the deepest of these. AboutPicture prefixes a failure's description
 * with the file's name.
 */
#include "JoinInputs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "FileHelpers.h"
#include "HeaderProbe.h"
#include "PictureSource.h"
#include "RuntimeError.h"

namespace join {

void AboutPicture(const std::string& source, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const imaging::RuntimeError error = app::AsRuntimeError(std::current_exception());
    if (source.empty()) throw error;  // a row without text: reported as any missing file
    throw imaging::RuntimeError(error.Number(), error.Source(), app::FileNameOf(source) + ": " + error.Description());
  }
}

int ResultBitsPerPixel(int deepestBitsPerPixel) {
  // A depth of 0 or less counts as 1. For example, 32 maps to code 3 and so to 24 bits, and 4
  // stays 4.
  return std::array{1, 4, 8, 24}[static_cast<size_t>(DepthCodeOf(std::max(1, deepestBitsPerPixel)))];
}

ListProbe ProbeList(const JoinRequest& request, JoinServices& services, app::ErrorTrap& trap) {
  ListProbe probe;
  const int32_t rows = services.images.Count();
  // Rows are numbered from 1, so slot 0 stays empty and indices match row numbers.
  probe.rows.assign(static_cast<size_t>(rows) + 1, ListRow{});
  int largest = 1;
  // Fixed options come from the request; otherwise the current options are read once for all rows.
  const bool reduced = request.optionsFixed ? request.reduced : services.options.Reduced();
  const int32_t percent = request.optionsFixed ? request.percent : services.options.Percent();
  for (int32_t row = 1; row <= rows; ++row) {
    ListRow& r = probe.rows[static_cast<size_t>(row)];
    trap.Run([&] { r.source = services.images.RowText(row); });
    trap.Run([&] {
      AboutPicture(r.source, [&] {
        converter::PictureHead head = ProbeSource(r.source, request.maxPixels);
        // std::exchange leaves the head's profile empty, so the per-row heads do not hold a second
        // copy.
        probe.profiles.Add(std::exchange(head.icc, {}));
        largest = std::max(largest, head.bitsPerPixel);
        r.head = std::move(head);
      });
    });
    // A row whose probe failed has no head and is left out of the pictures.
    if (r.head) probe.pictures.push_back({row, r.head->width, r.head->height, reduced, percent});
  }
  probe.bitsPerPixel = ResultBitsPerPixel(largest);
  return probe;
}

}  // namespace join
