// Draws the program's pointer files, written beside the program by the build:
// HAND-M.CUR (the hand over push buttons) and drag.ico (the list's pointer while an entry is carried).
//
//   make_pointer_files FOLDER

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& out, unsigned v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// An icon (type 1) or cursor (type 2, with its hot spot) of one 32 x 32 picture with alpha: a
// 32-bit BMP without file header, twice as high, then the 1-bit mask.
std::vector<uint8_t> IconFile(const QImage& picture, int type, int hotX, int hotY) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int size = image.width();
  std::vector<uint8_t> dib;
  Put32(dib, 40), Put32(dib, size), Put32(dib, 2 * size), Put16(dib, 1), Put16(dib, 32);
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const QRgb p = image.pixel(x, y);
      dib.insert(dib.end(), {uint8_t(qBlue(p)), uint8_t(qGreen(p)), uint8_t(qRed(p)), uint8_t(qAlpha(p))});
    }
  }
  for (int y = size - 1; y >= 0; --y) {  // the mask: set where transparent
    for (int byte = 0; byte < size / 8; ++byte) {
      uint8_t bits = 0;
      for (int b = 0; b < 8; ++b) bits |= (qAlpha(image.pixel(byte * 8 + b, y)) == 0 ? 0x80 : 0) >> b;
      dib.push_back(bits);
    }
  }
  std::vector<uint8_t> file;
  Put16(file, 0), Put16(file, type), Put16(file, 1);
  file.insert(file.end(), {uint8_t(size), uint8_t(size), 0, 0});
  Put16(file, type == 2 ? hotX : 1), Put16(file, type == 2 ? hotY : 32);
  Put32(file, static_cast<uint32_t>(dib.size())), Put32(file, 22);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

QImage Hand() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(9, 2, 5, 17), 2.5, 2.5);    // the pointing finger
  hand.addRoundedRect(QRectF(14, 10, 4.5, 10), 2, 2);    // the folded fingers
  hand.addRoundedRect(QRectF(18.5, 11, 4.5, 10), 2, 2);
  hand.addRoundedRect(QRectF(23, 12.5, 4.5, 9), 2, 2);
  hand.addRoundedRect(QRectF(9, 16, 18.5, 13), 5, 5);    // the palm
  hand.addRoundedRect(QRectF(4, 15, 8, 4.5), 2, 2);      // the thumb
  painter.setPen(QPen(Qt::black, 1.2));
  painter.setBrush(Qt::white);
  painter.drawPath(hand.simplified());
  return image;
}

QImage Carried() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(255, 255, 255));
  painter.drawRect(QRectF(6.5, 9.5, 20, 13));  // an entry being carried
  painter.setBrush(QColor(30, 90, 220));
  painter.drawPolygon(QPolygonF({{16, 1}, {21, 7}, {11, 7}}));    // up
  painter.drawPolygon(QPolygonF({{16, 31}, {21, 25}, {11, 25}}));  // down
  painter.setPen(QPen(QColor(30, 90, 220), 2));
  painter.drawLine(QPointF(10, 16), QPointF(23, 16));
  return image;
}

bool Write(const QString& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pointer_files FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString folder = argv[1];
  const bool written = Write(folder + "/HAND-M.CUR", IconFile(Hand(), 2, 11, 2)) &&
                       Write(folder + "/drag.ico", IconFile(Carried(), 1, 0, 0));
  return written ? 0 : 1;
}
