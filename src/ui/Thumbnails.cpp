#include "Thumbnails.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

#include "BmpBands.h"
#include "BmpReader.h"
#include "EventPump.h"
#include "HeaderProbe.h"
#include "PictureSource.h"
#include "RuntimeError.h"
#include "WorkFolder.h"

namespace {

// The converter holds most formats whole while it decodes them: a thumbnail is not worth more.
constexpr int64_t kLargestConverted = 64'000'000;
// A run-length or Huffman BMP is decoded whole by our reader: at most this many bytes of it.
constexpr int64_t kLargestWholeBmp = 3 * kLargestConverted;
// The widest picture read for a thumbnail: wider rows alone would take more memory than is worth.
constexpr int32_t kWidestPicture = 4'000'000;
// Rows are read about this many bytes at a time.
constexpr size_t kBandBytes = size_t{1} << 20;

static_assert(std::endian::native == std::endian::little, "RGB32 pixels are read as blue, green, red, alpha bytes");

// A width x height picture's size with its long side at most `longSide`: its shape kept (rounded
// to the nearest pixel), each side at least one pixel. Smaller pictures keep their size.
QSize FittedSize(int64_t width, int64_t height, int longSide) {
  const int64_t longest = std::max(width, height);
  if (longest <= longSide) return QSize(static_cast<int>(width), static_cast<int>(height));
  auto side = [&](int64_t s) { return static_cast<int>(std::max<int64_t>(1, (2 * s * longSide + longest) / (2 * longest))); };
  return QSize(side(width), side(height));
}

// sums[i] += row[i], in runs of 16 so that the compiler makes vector adds of them.
void AddBytes(const uint8_t* __restrict row, uint32_t* __restrict sums, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    for (size_t j = 0; j < 16; ++j) sums[i + j] += row[i + j];
  }
  for (; i < count; ++i) sums[i] += row[i];
}

// Averages a picture down as its rows come, the top one first: each pixel of the result is the
// average of the source pixels its area covers, as the join's area average spans them. Only one
// row of sums is held: the rows of a result row are summed byte by byte as they come, its columns
// when the last has come. A sum stays below 2^32: a result row gathers at most about a million
// source rows (256 of them on the long side of at most 256 million pixels), each at most 255.
class RowAverager {
 public:
  // Source pixels are `pixelBytes` bytes, blue, green and red the first three.
  RowAverager(int32_t sourceWidth, int32_t sourceHeight, QSize size, int pixelBytes)
      : sourceHeight_(sourceHeight), pixelBytes_(static_cast<size_t>(pixelBytes)),
        columnStart_(static_cast<size_t>(size.width()) + 1),
        rowSums_(static_cast<size_t>(sourceWidth) * pixelBytes_), image_(size, QImage::Format_RGB32) {
    if (image_.isNull()) imaging::Raise(imaging::ErrOutOfMemory);
    for (size_t c = 0; c < columnStart_.size(); ++c) columnStart_[c] = int64_t(c) * sourceWidth / size.width();
    rowEnd_ = RowStart(1);
  }

  void Add(const uint8_t* row) {
    AddBytes(row, rowSums_.data(), rowSums_.size());
    if (++sourceRow_ == rowEnd_) FinishRow();
  }

  QImage Take() { return std::move(image_); }

 private:
  int64_t RowStart(int32_t row) const { return int64_t{row} * sourceHeight_ / image_.height(); }

  void FinishRow() {
    const uint64_t rows = static_cast<uint64_t>(rowEnd_ - RowStart(row_));
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(row_));
    for (size_t c = 0; c + 1 < columnStart_.size(); ++c) {
      uint64_t sum[3] = {0, 0, 0};
      for (int64_t x = columnStart_[c]; x < columnStart_[c + 1]; ++x) {
        const uint32_t* pixel = &rowSums_[static_cast<size_t>(x) * pixelBytes_];
        sum[0] += pixel[0], sum[1] += pixel[1], sum[2] += pixel[2];
      }
      const uint64_t area = rows * static_cast<uint64_t>(columnStart_[c + 1] - columnStart_[c]);
      auto mean = [&](int k) { return static_cast<int>((sum[k] + area / 2) / area); };
      out[c] = qRgb(mean(2), mean(1), mean(0));
    }
    std::fill(rowSums_.begin(), rowSums_.end(), 0);
    ++row_;
    rowEnd_ = RowStart(row_ + 1);
  }

  int64_t sourceHeight_;
  size_t pixelBytes_;
  std::vector<int64_t> columnStart_;  // result column c covers source columns [start c, start c + 1)
  std::vector<uint32_t> rowSums_;     // per byte of a source row
  QImage image_;
  int32_t row_ = 0;
  int64_t sourceRow_ = 0, rowEnd_ = 0;
};

// A BMP stored row by row, read a band at a time; colour-table positions become their colours.
QImage AverageInBands(const std::string& bmp, const std::atomic<bool>& stop) {
  imaging::BmpReadLimits limits;
  limits.maxPixels = imaging::kDefaultMaxPixels;
  const auto file = imaging::BmpBandReader::Open(bmp, limits);
  const int32_t width = file->Width(), height = file->Height();
  RowAverager average(width, height, FittedSize(width, height, Thumbnails::kSize), 3);
  const auto& table = file->Table();
  const int32_t band = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / (3 * size_t(width)), 1, size_t(height)));
  std::vector<uint8_t> scratch, colours(table.empty() ? 0 : 3 * size_t(width));
  for (int32_t first = 0; first < height && !stop; first += band) {
    const int32_t count = std::min(band, height - first);
    ptrdiff_t stride = 0;
    const uint8_t* rows = file->Rows(first, count, stride, scratch);
    for (int32_t i = 0; i < count; ++i, rows += stride) {
      if (table.empty()) {
        average.Add(rows);
        continue;
      }
      for (int32_t x = 0; x < width; ++x) {
        const imaging::RgbQuad& colour = table[rows[x]];
        colours[3 * x] = colour.blue, colours[3 * x + 1] = colour.green, colours[3 * x + 2] = colour.red;
      }
      average.Add(colours.data());
    }
  }
  return stop ? QImage() : average.Take();
}

// A BMP whose pixels are coded as a whole (run lengths, Huffman) is decoded whole, within a limit.
QImage AverageWhole(const std::string& bmp) {
  imaging::BmpReadLimits limits;
  limits.maxImageBytes = kLargestWholeBmp;
  const auto picture = imaging::LoadBmpFile(bmp, limits);
  const int32_t width = picture->Width(), height = picture->Height();
  RowAverager average(width, height, FittedSize(width, height, Thumbnails::kSize), 3);
  for (int32_t y = 0; y < height; ++y) average.Add(picture->TopDownRow(y));
  return average.Take();
}

QImage AverageBmp(const std::string& bmp, const std::atomic<bool>& stop) {
  const imaging::BmpInfo info = imaging::ReadBmpInfo(bmp);
  // A band of at least one row, its colours and their sums are held: about 20 bytes a pixel across.
  if (info.width > kWidestPicture) throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, "too wide for a thumbnail");
  return imaging::BmpBandReader::CanReadInBands(info) ? AverageInBands(bmp, stop) : AverageWhole(bmp);
}

// The large thumbnail of a picture as the join takes it: the file itself when the BMP reader shows
// it, else the converter's BMP, made in a job folder of its own. Raises when it cannot be read.
QImage MakeLarge(const std::string& path, const std::atomic<bool>& stop) {
  const converter::PictureHead head = join::ProbeSource(path, imaging::kDefaultMaxPixels);
  if (join::ReadsInPlace(head)) return AverageBmp(path, stop);
  join::JobFolder job;
  app::NoEventPump pump;
  join::PictureSource source(job, {kLargestConverted, imaging::kDefaultBackground, {}}, pump);
  bool converted = false;
  return AverageBmp(source.Take(1, path, head, converted), stop);
}

// The copy kept for every file, averaged down from the large one (the same picture when that is
// small enough already).
QImage SmallCopy(const QImage& large) {
  const QSize size = FittedSize(large.width(), large.height(), Thumbnails::kSmallSize);
  if (size == large.size()) return large;
  RowAverager average(large.width(), large.height(), size, 4);
  for (int y = 0; y < large.height(); ++y) average.Add(large.constScanLine(y));
  return average.Take();
}

size_t BytesOf(const QImage& image) { return static_cast<size_t>(image.sizeInBytes()); }

}  // namespace

// One queued making: taken by a worker unless cancelled first.
struct Thumbnails::Request {
  enum State { kQueued, kStarted, kCancelled };
  std::atomic<int> state{kQueued};
  bool Start() { return Move(kStarted); }
  bool Cancel() { return Move(kCancelled); }

 private:
  bool Move(int to) {
    int queued = kQueued;
    return state.compare_exchange_strong(queued, to);
  }
};

Thumbnails::Thumbnails(QObject* parent, size_t largeBudget) : QObject(parent), largeBudget_(largeBudget) {
  pool_.setMaxThreadCount(QThread::idealThreadCount());
}

Thumbnails::~Thumbnails() {
  closing_ = true;  // a picture being read in bands stops at its next band
  pool_.clear();
  pool_.waitForDone();  // the workers post to this object: none may outlive it
}

QImage Thumbnails::Make(const std::string& path) {
  const std::atomic<bool> never{false};
  try {
    return MakeLarge(path, never);
  } catch (...) {
    return {};  // no thumbnail: the tooltip still names the file and says what is wrong
  }
}

QImage Thumbnails::Get(const std::string& path, int longSide) {
  Entry& entry = EntryFor(path);
  if (entry.failed) return {};
  // Drawn small, the small copy is as good and much quicker to draw.
  if (!entry.small.isNull() && (longSide <= kSmallSize || entry.smallIsWhole)) return entry.small;
  if (!entry.large.isNull()) {
    Touch(entry);
    return entry.large;
  }
  const bool wantsLarge = longSide > kSmallSize && !entry.smallIsWhole;
  if (!entry.pending && (entry.small.isNull() || wantsLarge)) Queue(path, entry);
  return entry.small;
}

void Thumbnails::CancelPending() {
  for (auto& [path, entry] : entries_) {
    if (entry.pending && entry.pending->Cancel()) entry.pending.reset();
  }
  pool_.clear();
}

Thumbnails::FileStamp Thumbnails::StampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};  // no file: tried, and failed, until there is one
  return {status.st_size, int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

Thumbnails::Entry& Thumbnails::EntryFor(const std::string& path) {
  const FileStamp stamp = StampOf(path);
  auto [found, added] = entries_.try_emplace(path);
  Entry& entry = found->second;
  if (!added && entry.stamp != stamp) Forget(entry);  // a changed file: what was made of it goes
  entry.stamp = stamp;
  return entry;
}

void Thumbnails::Forget(Entry& entry) {
  DropLarge(entry);
  smallBytes_ -= BytesOf(entry.small);
  if (entry.pending) entry.pending->Cancel();  // one under way is ignored when it arrives
  entry = Entry{};
}

void Thumbnails::Queue(const std::string& path, Entry& entry) {
  auto request = std::make_shared<Request>();
  entry.pending = request;
  pool_.start([this, path, request] {
    if (!request->Start()) return;
    QImage large, small;
    try {
      large = MakeLarge(path, closing_);
      small = SmallCopy(large);
    } catch (...) {
      large = QImage();  // remembered as failed
    }
    // Back on the window's thread, where the entries live.
    QMetaObject::invokeMethod(this, [this, path, request, large, small] { Arrived(path, request, large, small); },
                              Qt::QueuedConnection);
  }, nextPriority_);
  nextPriority_ = nextPriority_ == INT_MAX ? 0 : nextPriority_ + 1;
}

void Thumbnails::Arrived(const std::string& path, const std::shared_ptr<Request>& request, const QImage& large,
                         const QImage& small) {
  const auto found = entries_.find(path);
  if (found == entries_.end() || found->second.pending != request) return;  // the file changed meanwhile
  Entry& entry = found->second;
  entry.pending.reset();
  if (large.isNull()) {
    entry.failed = true;
  } else {
    if (entry.small.isNull()) {
      entry.small = small;
      smallBytes_ += BytesOf(small);
    }
    entry.smallIsWhole = small.size() == large.size();
    if (!entry.smallIsWhole) HoldLarge(path, entry, large);
  }
  emit Ready(QString::fromStdString(path));
}

// The least recently used large thumbnails go until the budget is kept; the one just made stays.
void Thumbnails::HoldLarge(const std::string& path, Entry& entry, const QImage& large) {
  DropLarge(entry);
  entry.large = large;
  largeBytes_ += BytesOf(large);
  recentlyUsed_.push_front(path);
  entry.recently = recentlyUsed_.begin();
  while (largeBytes_ > largeBudget_ && recentlyUsed_.size() > 1) DropLarge(entries_.at(recentlyUsed_.back()));
}

void Thumbnails::DropLarge(Entry& entry) {
  if (entry.large.isNull()) return;
  largeBytes_ -= BytesOf(entry.large);
  recentlyUsed_.erase(entry.recently);
  entry.large = QImage();
}

void Thumbnails::Touch(Entry& entry) { recentlyUsed_.splice(recentlyUsed_.begin(), recentlyUsed_, entry.recently); }
