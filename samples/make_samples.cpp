// Draws the sample set that comes with the program: photo-like scenes and drawings at 1, 4, 8 and
// 24 bits, one PNG and one JPEG, in a few sizes.
//
//   make_samples FOLDER

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <random>

#include "DibSectionSave.h"

namespace {

// Light and shade, a horizon, hills and some grain: enough of a photograph to join.
QImage Scene(int width, int height, QColor sky, QColor ground, unsigned seed) {
  // RGB32 lets the grain pass below treat each scan line as an array of QRgb values.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The sky gradient runs over the top 60% of the height, and the pad spread keeps its last colour
  // below that.
  QLinearGradient air(0, 0, 0, height * 0.6);
  air.setColorAt(0, sky.darker(140));
  air.setColorAt(1, sky.lighter(130));
  painter.fillRect(image.rect(), air);
  // The sun fades to full transparency at its radius and is painted over the whole picture.
  QRadialGradient sun(width * 0.72, height * 0.28, height * 0.25);
  sun.setColorAt(0, QColor(255, 250, 220));
  sun.setColorAt(1, QColor(255, 250, 220, 0));
  painter.fillRect(image.rect(), sun);
  std::mt19937 random(seed);
  // Three ridges, each lower than the one before (bases at 0.55, 0.67 and 0.79 of the height) and
  // darker (darker 100, 135, 170). Later ones are painted over earlier ones.
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath hills;
    hills.moveTo(0, height);
    const double base = height * (0.55 + 0.12 * layer);
    // For width 640 the step is 53, giving 13 points from 0 to 636; the path then goes to the
    // bottom-right corner.
    for (int x = 0; x <= width; x += width / 12) {
      hills.lineTo(x, base - std::uniform_real_distribution<double>(0, height * 0.15)(random));
    }
    hills.lineTo(width, height);
    painter.fillPath(hills, ground.darker(100 + 35 * layer));
  }
  // The painter is ended before the pixels are rewritten directly.
  painter.end();
  std::normal_distribution<double> grain(0, 5);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Noise is added to each channel separately and clamped to 0..255. It uses the same
      // generator as the hills, so the seed fixes both.
      auto noisy = [&](int c) { return std::clamp(static_cast<int>(c + grain(random)), 0, 255); };
      line[x] = qRgb(noisy(qRed(line[x])), noisy(qGreen(line[x])), noisy(qBlue(line[x])));
    }
  }
  return image;
}

// Flat colours and lines, as a drawing has them.
QImage Drawing(int width, int height, int kind) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // Kind 1 is line art: no antialiasing, one-pixel outlines and no fill, so the shapes stay black
  // on white.
  painter.setRenderHint(QPainter::Antialiasing, kind != 1);
  const QColor colours[] = {Qt::red, Qt::darkBlue, Qt::darkGreen, Qt::yellow, Qt::magenta, Qt::cyan, Qt::black};
  for (int i = 0; i < 7; ++i) {
    painter.setPen(QPen(Qt::black, kind == 1 ? 1 : 3));
    painter.setBrush(kind == 1 ? QBrush(Qt::NoBrush) : QBrush(colours[i]));
    const int size = std::min(width, height) / 3;
    // The modulo keeps each shape inside the picture. At 300 x 300 the size is 100, and shape 3 of
    // kind 0 lands at x = 128 % 200 = 128, y = 111 % 200 = 111.
    const int x = (i * width / 7) % (width - size), y = (i * 37 + kind * 23) % (height - size);
    if (i % 2) {
      painter.drawEllipse(x, y, size, size);
    } else {
      painter.drawRect(x, y, size, size * 2 / 3);
    }
  }
  // Squares of 16 pixels, with every other row of squares shifted 16 pixels right.
  if (kind == 2) {  // a checkerboard
    for (int y = 0; y < height; y += 16)
      for (int x = (y / 16 % 2) * 16; x < width; x += 32) painter.fillRect(x, y, 16, 16, Qt::black);
  }
  return image;
}

// Converts to packed RGB and copies into a 24-bit picture for the program's own writer at the
// requested depth.
bool SaveBmp(const QImage& picture, const QString& path, imaging::eOutputColourDepth depth) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  imaging::cDIBSection dib;
  if (!dib.Create(rgb.width(), rgb.height())) return false;
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* in = rgb.constScanLine(y);
    // The picture's rows are stored bottom-up, so the image's top row goes to the last stored row.
    uint8_t* out = dib.DIBSectionBitsPtr() + size_t(rgb.height() - 1 - y) * dib.BytesPerScanLine();
    // Red and blue trade places, because the picture holds blue, green, red.
    for (int x = 0; x < rgb.width(); ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
  }
  std::shared_ptr<imaging::cPalette> palette;
  return imaging::cDIBSectionSave().Save(path.toStdString(), dib, palette, depth);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples FOLDER\n");
    return 2;
  }
  // Set before the application is built, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString folder = QString(argv[1]) + "/";
  using imaging::OutputMono, imaging::Output16Colour, imaging::Output256Colour, imaging::OutputTrueColour;
  // The && chain stops at the first failure, so the files after it are not written.
  bool ok = SaveBmp(Scene(640, 400, QColor(70, 90, 160), QColor(60, 70, 50), 1), folder + "Harbour at dusk.bmp", OutputTrueColour) &&
            SaveBmp(Scene(480, 320, QColor(120, 170, 230), QColor(80, 150, 60), 2), folder + "Meadow.bmp", OutputTrueColour) &&
            SaveBmp(Scene(400, 300, QColor(100, 150, 210), QColor(90, 110, 130), 3), folder + "Mountain lake.bmp", Output256Colour) &&
            SaveBmp(Drawing(300, 300, 0), folder + "Stained glass.bmp", Output256Colour) &&
            SaveBmp(Drawing(320, 240, 0), folder + "Sixteen colours.bmp", Output16Colour) &&
            SaveBmp(Drawing(200, 200, 0), folder + "Traffic signs.bmp", Output16Colour) &&
            SaveBmp(Drawing(320, 240, 1), folder + "Line art.bmp", OutputMono) &&
            SaveBmp(Drawing(128, 128, 2), folder + "Checkerboard.bmp", OutputMono) &&
            SaveBmp(Scene(64, 64, QColor(200, 120, 60), QColor(90, 60, 40), 5), folder + "Small tile 1.bmp", OutputTrueColour) &&
            SaveBmp(Scene(64, 64, QColor(60, 120, 200), QColor(40, 90, 60), 6), folder + "Small tile 2.bmp", OutputTrueColour);
  // The PNG and the JPEG (quality 90) go through Qt's own image writers.
  ok = ok && Scene(400, 250, QColor(230, 120, 60), QColor(70, 40, 60), 7).save(folder + "Sunset.png", "PNG");
  ok = ok && Scene(500, 333, QColor(150, 190, 140), QColor(40, 90, 40), 8).save(folder + "Forest path.jpg", "JPG", 90);
  return ok ? 0 : 1;
}
