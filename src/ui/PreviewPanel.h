#pragma once
// The preview: the result as the join will make it, drawn from the same plan. Each part on its own,
// in the join's direction (wrapping into lines when there are many), outlined and named with its
// file name; in it the background, and each
// picture in its cell from its thumbnail (a grey placeholder of the cell's size until the thumbnail
// arrives). Below, the result's size, depth, format and file size. The wheel zooms about the
// pointer, a drag pans, a double-click shows the whole again, a click on a picture tells its row,
// and a tooltip names the picture under the pointer and where it lands; with the keyboard, + and -
// zoom, 0 shows the whole and the arrows pan. The list's selected row is
// outlined with dashes; while a join runs, the picture being placed with a solid line.

#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <string>
#include <vector>

#include "Colour.h"
#include "Encoders.h"
#include "PartArrangement.h"
#include "PreviewPlan.h"

class Thumbnails;

class PreviewPanel : public QWidget {
  Q_OBJECT

 public:
  PreviewPanel(QWidget* parent, Thumbnails& thumbnails);

  // The plan to show, the list's paths by row from 1 (paths[row - 1]), and the colours and format.
  void Show(preview::Plan plan, std::vector<std::string> paths, imaging::Colour background, converter::OutputFormat format);
  // The row being placed by a running join; 0: none.
  void SetPlacing(int32_t row);
  // The list's selected row, outlined; 0: none.
  void SetSelected(int32_t row);

  // The zoom over the size that fits the whole result in the panel (1: all of it shows).
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  static constexpr double kLeastZoom = 0.25, kMostZoom = 64;

  // Where a row's picture is drawn now, in the panel's coordinates; empty when it is not drawn.
  QRectF PictureRect(int32_t row) const;
  // Where the drawing puts a row's picture in the result, read back from the panel's geometry: the
  // part (from 0; -1 when it is not drawn) and the pixels of that part it covers.
  struct Placed {
    int part = -1;
    QRect rect;
  };
  Placed PlacedOf(int32_t row) const;
  int32_t PlacingRow() const { return placing_; }
  // The row whose picture is at `at` in the panel; 0: none.
  int32_t RowAt(QPointF at) const;
  const preview::Plan& Shown() const { return plan_; }
  QString Summary() const { return summary_->text(); }

 signals:
  void RowClicked(int row);
  void ZoomChanged(double zoom);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Each part's rectangle on the panel at the zoom and pan of now, with the room for its name above.
  std::vector<QRectF> PartRects() const;
  double FitScale() const;
  QRectF Canvas() const;
  void Refit();
  std::vector<QSizeF> PartSizes() const;
  preview::PartGeometry Geometry() const;
  void ZoomAbout(QPointF at, double steps);
  void ShowSummary();
  void LayOutSummary();
  void DrawPart(class QPainter& painter, size_t part, const QRectF& at, double scale);

  Thumbnails& thumbnails_;
  QLabel* summary_;
  preview::Plan plan_;
  std::vector<std::string> paths_;
  imaging::Colour background_ = imaging::kDefaultBackground;
  converter::OutputFormat format_ = converter::OutputFormat::Bmp;
  int32_t placing_ = 0, selected_ = 0;
  preview::Lines lines_;
  double zoom_ = 1;
  QPointF pan_;  // added to the centred place, in panel pixels
  QPointF pressedAt_, panAtPress_;
  bool pressed_ = false, dragging_ = false;
};
