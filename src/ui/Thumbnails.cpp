#include "Thumbnails.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "BmpReader.h"
#include "EventPump.h"
#include "HeaderProbe.h"
#include "PictureSource.h"
#include "ReducedSize.h"
#include "WorkFolder.h"

namespace {

// A thumbnail reads pictures of at most this many pixels: a tooltip is not worth more memory.
constexpr int64_t kLargestPicture = 64'000'000;

QByteArray Key(const std::string& path) { return QByteArray(path.data(), static_cast<qsizetype>(path.size())); }

// The picture of a file as the join takes it: the file itself when the BMP reader shows it, else
// the converter's, made in a job folder of its own.
std::unique_ptr<imaging::Bitmap> LoadPicture(const std::string& path) {
  imaging::BmpReadLimits limits;
  limits.maxPixels = kLargestPicture;
  const converter::PictureHead head = join::ProbeSource(path, kLargestPicture);
  if (join::ReadsInPlace(head)) return imaging::LoadBmpFile(path, limits);
  join::JobFolder job;
  app::NoEventPump pump;
  join::PictureSource source(job, {kLargestPicture, imaging::kDefaultBackground, {}}, pump);
  bool converted = false;
  return imaging::LoadBmpFile(source.Take(1, path, head, converted), limits);
}

}  // namespace

QImage Thumbnails::Make(const std::string& path) {
  try {
    const auto picture = LoadPicture(path);
    const double scale = std::min(1.0, double(kSize) / std::max(picture->Width(), picture->Height()));
    const int width = std::max(1, int(picture->Width() * scale)), height = std::max(1, int(picture->Height() * scale));
    const auto small = join::AreaAverage(*picture, width, height);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = small->TopDownRow(y);
      uchar* out = image.scanLine(y);
      for (int x = 0; x < width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
    return image;
  } catch (...) {
    return {};  // no thumbnail: the tooltip still names the file and says what is wrong
  }
}

QImage Thumbnails::Get(const std::string& path) {
  const QByteArray key = Key(path);
  if (const auto found = made_.constFind(key); found != made_.constEnd()) return *found;
  if (pending_.contains(key)) return {};
  pending_.insert(key);
  QPointer<Thumbnails> self(this);
  QThreadPool::globalInstance()->start([self, path, key] {
    const QImage image = Make(path);
    // Back on the window's thread, where it is seen whether the list is still there.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, key, image] {
      if (!self) return;
      self->pending_.remove(key);
      self->made_.insert(key, image);
      emit self->Ready(QString::fromUtf8(key));
    }, Qt::QueuedConnection);
  });
  return {};
}
