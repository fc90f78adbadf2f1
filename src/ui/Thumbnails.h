#pragma once
// Small pictures of the list's files, for the rows' tooltips and the preview of the join, made on
// worker threads so the window never waits: BMPs whose stored colours are the picture read by our
// own reader, every other picture through the converter in a job folder of its own, as a join reads
// them. A picture is read a band at a time and averaged down as the bands come, so making one holds
// no more than a band of it.
//
// Two sizes are kept for each file: a large one (kSize on the long side) for drawing near full
// size, held within a byte budget and the least recently used dropped first, and a small one
// (kSmallSize) kept for every file, so a view of a thousand pictures zoomed out never waits for
// them to be made again. A thumbnail belongs to the file as it was (path, size, modification time):
// a changed file gets a new one. A picture that cannot be read gets none, and is not tried again
// until its file changes.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

class Thumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSize = 256;       // the long side of the large thumbnail, in pixels
  static constexpr int kSmallSize = 32;   // the long side of the copy kept for every file
  static constexpr size_t kLargeBudget = 64u << 20;  // bytes of large thumbnails held at most

  explicit Thumbnails(QObject* parent = nullptr, size_t largeBudget = kLargeBudget);
  ~Thumbnails() override;  // making that is queued is dropped; making under way is waited for

  // The best thumbnail at hand for drawing at about `longSide` pixels: the small one when longSide
  // <= kSmallSize, else the large one when held, else the small one while the large one is made;
  // null when none is made yet. What is wanted and not held is queued, and Ready(path) tells when
  // it arrives.
  // Never waits for a picture (it only asks the file system for the file's size and time).
  QImage Get(const std::string& path, int longSide = kSize);

  // Forgets queued requests no longer wanted: making not yet started is dropped.
  void CancelPending();

  // The bytes of thumbnails held, large and small.
  size_t BytesHeld() const { return largeBytes_ + smallBytes_; }

  // Made on the calling thread at kSize; null when the picture cannot be read.
  static QImage Make(const std::string& path);

 signals:
  void Ready(const QString& path);

 private:
  struct FileStamp {
    int64_t size = -1, modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Request;
  struct Entry {
    FileStamp stamp;
    QImage small, large;        // either null until made; large null again once dropped
    bool smallIsWhole = false;  // the picture is no larger than its small copy
    bool failed = false;
    std::shared_ptr<Request> pending;           // while queued or being made
    std::list<std::string>::iterator recently;  // in recentlyUsed_ while large is held
  };

  static FileStamp StampOf(const std::string& path);
  Entry& EntryFor(const std::string& path);
  void Forget(Entry& entry);
  void Queue(const std::string& path, Entry& entry);
  void Arrived(const std::string& path, const std::shared_ptr<Request>& request, const QImage& large, const QImage& small);
  void HoldLarge(const std::string& path, Entry& entry, const QImage& large);
  void DropLarge(Entry& entry);
  void Touch(Entry& entry);

  size_t largeBudget_;
  size_t largeBytes_ = 0, smallBytes_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recentlyUsed_;  // paths whose large thumbnail is held, the latest first
  int nextPriority_ = 0;                 // newer requests are made first
  std::atomic<bool> closing_{false};
  QThreadPool pool_;
};
