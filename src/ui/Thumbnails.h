#pragma once
// Small pictures of the list's files for their tooltips, made on a worker thread so the window never
// waits: BMPs whose stored colours are the picture read by our own reader, every other picture
// through the converter in a job folder of its own, as a join reads them. A picture that cannot be
// read gets no thumbnail.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <string>

class Thumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSize = 128;  // the longer side, in pixels

  explicit Thumbnails(QObject* parent = nullptr) : QObject(parent) {}

  // The thumbnail when it is made; otherwise null, and it is being made (Ready tells when).
  QImage Get(const std::string& path);

  // Made on the calling thread: for the worker, and for tests.
  static QImage Make(const std::string& path);

 signals:
  void Ready(const QString& path);

 private:
  QHash<QByteArray, QImage> made_;
  QSet<QByteArray> pending_;
};
