// Thumbnails: their size and colours by every reading route (BMP bands, colour tables, run lengths,
// the converter), a changed file, the byte budget with its small copies, bad files, and Ready.

#include "Thumbnails.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <filesystem>
#include <functional>

#include "TestSupport.h"

namespace {

using testing_support::Bytes;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "thumbnail_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until `done` holds, or 20 s have passed.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) {
    App().processEvents();
    QThread::msleep(2);
  }
  return done();
}

// Lets queued work run for a while, for what must not arrive.
void RunFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  RunUntil([&] { return clock.elapsed() >= milliseconds; });
}

QImage Filled(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Four quadrants: red, green over blue, white.
constexpr QRgb kQuadrants[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}};

QImage Quadrants(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, kQuadrants[2 * y / height][2 * x / width]);
  }
  return image;
}

// The quadrants as an 8-bit BMP with a colour table: stored as positions, or run-length coded.
Bytes QuadrantsBmp8(int width, int height, bool runLengths) {
  testing_support::BmpRecipe recipe;
  recipe.width = width, recipe.height = height, recipe.bitsPerPixel = 8, recipe.coloursUsed = 4;
  recipe.colourTable = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};  // blue, green, red, 0
  for (int stored = 0; stored < height; ++stored) {  // bottom row first
    const int top = stored < height / 2 ? 2 : 0;     // the table positions of its left half
    for (int half = 0; half < 2; ++half) {
      const uint8_t position = static_cast<uint8_t>(top + half);
      if (!runLengths) {
        recipe.pixels.insert(recipe.pixels.end(), width / 2, position);
        continue;
      }
      for (int left = width / 2; left > 0; left -= 255) recipe.pixels.insert(recipe.pixels.end(), {uint8_t(std::min(left, 255)), position});
    }
    if (runLengths) recipe.pixels.insert(recipe.pixels.end(), {0, 0});  // end of line
    while (!runLengths && recipe.pixels.size() % 4 != 0) recipe.pixels.push_back(0);
  }
  if (runLengths) recipe.pixels.insert(recipe.pixels.end(), {0, 1}), recipe.compression = 1;
  return testing_support::MakeBmp(recipe);
}

class ThumbnailsTest : public ::testing::Test {
 protected:
  ThumbnailsTest() {
    App();
    QObject::connect(&thumbnails_, &Thumbnails::Ready, [this](const QString& path) { ++ready_[path]; });
  }

  std::string Save(const QImage& image, const std::string& name) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }

  // Asks for the thumbnail of a file that has none made yet, and waits until it is made (or fails).
  QImage AskAndWait(const std::string& path, int longSide = Thumbnails::kSize) {
    const QString key = QString::fromStdString(path);
    const int before = ready_.value(key);
    EXPECT_TRUE(thumbnails_.Get(path, longSide).isNull()) << path;
    EXPECT_TRUE(RunUntil([&] { return ready_.value(key) > before; })) << path;
    return thumbnails_.Get(path, longSide);
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnvironment temp_{"TEMP", dir_.Path().string()};  // the converter's job folders
  Thumbnails thumbnails_;
  QHash<QString, int> ready_;
};

TEST_F(ThumbnailsTest, LongSideFitsAndShapeIsKept) {
  const struct {
    int width, height;
    QSize large, small;
  } cases[] = {{1, 1, {1, 1}, {1, 1}},
               {3000, 10, {256, 1}, {32, 1}},
               {10, 3000, {1, 256}, {1, 32}},
               {256, 256, {256, 256}, {32, 32}},
               {300, 200, {256, 171}, {32, 21}},
               {20, 12, {20, 12}, {20, 12}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::string path = Save(Filled(c.width, c.height, qRgb(10, 20, 30)), std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp");
    EXPECT_EQ(Thumbnails::Make(path).size(), c.large);
    EXPECT_EQ(AskAndWait(path, Thumbnails::kSmallSize).size(), c.small);
    const QImage large = thumbnails_.Get(path);  // made with the small one
    EXPECT_EQ(large.size(), c.large);
    EXPECT_EQ(large.pixel(large.width() - 1, large.height() - 1), qRgb(10, 20, 30));
  }
}

// 600 x 300 quadrants down to 256 x 128: the halves meet between columns 127 and 128 and rows 63
// and 64 of the thumbnail, so every pixel is its quadrant's colour.
TEST_F(ThumbnailsTest, ColoursOfEveryReadingRoute) {
  const struct {
    const char* route;
    std::function<std::string()> write;
  } routes[] = {
      {"24-bit BMP in bands", [&] { return Save(Quadrants(600, 300), "q24.bmp"); }},
      {"8-bit BMP, table positions", [&] { testing_support::WriteFileBytes(dir_.File("q8.bmp"), QuadrantsBmp8(600, 300, false)); return dir_.File("q8.bmp"); }},
      {"run-length BMP, read whole", [&] { testing_support::WriteFileBytes(dir_.File("rle.bmp"), QuadrantsBmp8(600, 300, true)); return dir_.File("rle.bmp"); }},
      {"PNG through the converter", [&] { return Save(Quadrants(600, 300), "q.png"); }},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.route);
    const std::string path = r.write();
    for (const QImage& image : {Thumbnails::Make(path), AskAndWait(path)}) {
      ASSERT_EQ(image.size(), QSize(256, 128));
      for (const auto& [x, y] : {std::pair{0, 0}, {127, 63}, {128, 0}, {255, 63}, {0, 64}, {127, 127}, {128, 64}, {255, 127}}) {
        EXPECT_EQ(image.pixel(x, y), kQuadrants[y / 64][x / 128]) << x << ", " << y;
      }
    }
    const QImage small = thumbnails_.Get(path, Thumbnails::kSmallSize);
    ASSERT_EQ(small.size(), QSize(32, 16));
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 15}, {31, 15}}) EXPECT_EQ(small.pixel(x, y), kQuadrants[y / 8][x / 16]);
  }
}

// Columns of black and white, two by two into one: (0 + 255 + 0 + 255 + 2) / 4 rounds to 128.
TEST_F(ThumbnailsTest, PixelsAreAveraged) {
  QImage stripes(512, 2, QImage::Format_RGB32);
  for (int x = 0; x < 512; ++x) {
    for (int y = 0; y < 2; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  }
  const QImage image = Thumbnails::Make(Save(stripes, "stripes.bmp"));
  ASSERT_EQ(image.size(), QSize(256, 1));
  EXPECT_EQ(image.pixel(0, 0), qRgb(128, 128, 128));
  EXPECT_EQ(image.pixel(255, 0), qRgb(128, 128, 128));
}

TEST_F(ThumbnailsTest, ChangedFileGetsNewThumbnail) {
  const struct {
    const char* change;
    QSize size;
    bool sameTime;  // only the modification time tells
  } cases[] = {{"new size", {300, 100}, false}, {"same size, later time", {400, 200}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const size_t before = thumbnails_.BytesHeld();
    const std::string name = std::string(c.change) + ".bmp";
    const std::string path = Save(Filled(400, 200, qRgb(255, 0, 0)), name);
    EXPECT_EQ(AskAndWait(path).pixel(0, 0), qRgb(255, 0, 0));
    const auto written = std::filesystem::last_write_time(path);
    Save(Filled(c.size.width(), c.size.height(), qRgb(0, 0, 255)), name);
    if (c.sameTime) std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
    const QImage blue = AskAndWait(path);  // the red one is gone at once
    EXPECT_EQ(blue.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(thumbnails_.BytesHeld(), before + blue.sizeInBytes() + thumbnails_.Get(path, Thumbnails::kSmallSize).sizeInBytes());
  }
}

// A budget of three large thumbnails: asking for six keeps the three used last (the first one,
// asked again, among them) and every small copy.
TEST_F(ThumbnailsTest, BudgetDropsLeastRecentlyUsedAndKeepsSmallCopies) {
  const size_t largeBytes = 256 * 256 * 4, smallBytes = 32 * 32 * 4;
  Thumbnails thumbnails(nullptr, 3 * largeBytes);
  QHash<QString, int> ready;
  QObject::connect(&thumbnails, &Thumbnails::Ready, [&](const QString& path) { ++ready[path]; });
  auto make = [&](const std::string& path) {
    thumbnails.Get(path);
    EXPECT_TRUE(RunUntil([&] { return ready.value(QString::fromStdString(path)) > 0; }));
  };
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(Save(Filled(256, 256, qRgb(i * 40, 0, 0)), std::to_string(i) + ".bmp"));
    make(paths.back());
    if (i >= 1) {
      EXPECT_EQ(thumbnails.Get(paths[0]).width(), 256);  // used again: kept
    }
    EXPECT_EQ(thumbnails.BytesHeld(), std::min(i + 1, 3) * largeBytes + (i + 1) * smallBytes);
  }
  for (int i = 0; i < 6; ++i) {
    const QImage small = thumbnails.Get(paths[i], Thumbnails::kSmallSize);
    EXPECT_EQ(small.width(), 32) << i;
    EXPECT_EQ(small.pixel(0, 0), qRgb(i * 40, 0, 0)) << i;
  }
  for (int i : {0, 4, 5}) EXPECT_EQ(thumbnails.Get(paths[i]).width(), 256) << i;
  // A dropped one is made again when asked for at full size; the least recently used goes for it.
  EXPECT_EQ(thumbnails.Get(paths[1]).width(), 32);
  ASSERT_TRUE(RunUntil([&] { return ready.value(QString::fromStdString(paths[1])) > 1; }));
  EXPECT_EQ(thumbnails.Get(paths[1]).width(), 256);
  EXPECT_EQ(thumbnails.BytesHeld(), 3 * largeBytes + 6 * smallBytes);
}

// Each bad file gives no thumbnail, tells so once, and is not tried again on the next asking.
TEST_F(ThumbnailsTest, BadFilesGiveNoneAndAreNotRetried) {
  Bytes truncated = testing_support::MakeBmp({.width = 100, .height = 100, .pixels = Bytes(100, 7)});
  testing_support::WriteFileBytes(dir_.File("short.bmp"), truncated);
  testing_support::WriteFileBytes(dir_.File("words.jpg"), Bytes{'w', 'o', 'r', 'd', 's'});
  Bytes brokenJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
  testing_support::WriteFileBytes(dir_.File("broken.jpg"), brokenJpeg);
  std::filesystem::create_directory(dir_.File("folder.bmp"));
  for (const char* name : {"short.bmp", "words.jpg", "broken.jpg", "folder.bmp", "missing.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.File(name);
    EXPECT_TRUE(Thumbnails::Make(path).isNull());
    EXPECT_TRUE(AskAndWait(path).isNull());
    EXPECT_TRUE(thumbnails_.Get(path).isNull());
    RunFor(100);
    EXPECT_EQ(ready_.value(QString::fromStdString(path)), 1);
  }
}

TEST_F(ThumbnailsTest, ReadyArrivesOncePerMaking) {
  const std::string path = Save(Quadrants(1000, 800), "once.png");
  for (int i = 0; i < 5; ++i) thumbnails_.Get(path, i % 2 ? Thumbnails::kSize : Thumbnails::kSmallSize);
  ASSERT_TRUE(RunUntil([&] { return ready_.value(QString::fromStdString(path)) > 0; }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(thumbnails_.Get(path).size(), QSize(256, 205));
  RunFor(300);
  EXPECT_EQ(ready_.value(QString::fromStdString(path)), 1);
}

// Requests dropped before they start are asked for again later and then made.
TEST_F(ThumbnailsTest, CancelledRequestsAreMadeWhenAskedAgain) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(Save(Filled(600, 400, qRgb(0, i, 0)), std::to_string(i) + ".bmp"));
  for (const std::string& path : paths) thumbnails_.Get(path);
  thumbnails_.CancelPending();
  RunFor(300);
  EXPECT_LT(ready_.size(), 40);
  for (int i = 0; i < 40; ++i) {
    if (ready_.contains(QString::fromStdString(paths[i]))) continue;  // made before the cancel
    EXPECT_EQ(AskAndWait(paths[i]).pixel(0, 0), qRgb(0, i, 0)) << i;
  }
}

}  // namespace
