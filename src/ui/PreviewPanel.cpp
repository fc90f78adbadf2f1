/*
 * Draws a preview::Plan as the join would write it and lets the user zoom, pan and pick pictures
 * in it. Show stores the plan, paths, background and format, rewrites the summary label, whose
 * height sets the canvas above it, and refits: lines_ keeps the parts per line and the scale that
 * fits the padded canvas. Painting and every hit test rebuild the part rectangles from lines_,
 * zoom_ and pan_ through PartRects, so what is drawn and what is hit agree. Wheel, keys, drag and
 * double-click change only zoom_ and pan_; thumbnails come from the shared Thumbnails, whose Ready
 * signal repaints.
 */
#include "PreviewPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "DepthText.h"
#include "FileHelpers.h"
#include "PartArrangement.h"
#include "Thumbnails.h"
#include "WindowSettings.h"

namespace {

// Taken from each side of the canvas when fitting, so at zoom 1 the centred result keeps at least
// this much grey around it.
constexpr double kPad = 8;       // around the whole result
constexpr double kBetween = 12;  // between two parts
constexpr int kSummaryLines = 3;

// Binary units: 1536 rounds to "2 KB", 5,000,000 to "4.8 MB"; below 1024 the count is exact.
QString Bytes(int64_t bytes) {
  if (bytes < 1024) return QString("%1 bytes").arg(bytes);
  if (bytes < 1024 * 1024) return QString("%1 KB").arg(std::round(bytes / 1024.0));
  if (bytes < int64_t{1024} * 1024 * 1024) return QString("%1 MB").arg(bytes / 1048576.0, 0, 'f', 1);
  return QString("%1 GB").arg(bytes / 1073741824.0, 0, 'f', 2);
}

}  // namespace

PreviewPanel::PreviewPanel(QWidget* parent, Thumbnails& thumbnails) : QWidget(parent), thumbnails_(thumbnails) {
  setObjectName("PreviewPanel");
  setAccessibleName("Preview of the result");
  setFocusPolicy(Qt::StrongFocus);  // for the keyboard's zoom and pan
  setAutoFillBackground(true);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(grey);
  summary_ = new QLabel(this);
  summary_->setObjectName("PreviewSummary");
  summary_->setWordWrap(true);
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  summary_->setAutoFillBackground(true);
  QPalette white = summary_->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  summary_->setPalette(white);
  summary_->setContentsMargins(6, 4, 6, 4);
  connect(&thumbnails_, &Thumbnails::Ready, this, [this] { update(); });
  // With no plan and no paths yet this shows the prompt to add pictures and sizes the summary.
  ShowSummary();
}

void PreviewPanel::Show(preview::Plan plan, std::vector<std::string> paths, imaging::Colour background,
                        converter::OutputFormat format) {
  plan_ = std::move(plan);
  paths_ = std::move(paths);
  background_ = background;
  format_ = format;
  // The summary goes first, as its height fixes the canvas that Refit fits the parts into.
  ShowSummary();
  Refit();
  update();
}

void PreviewPanel::SetPlacing(int32_t row) {
  if (row == placing_) return;
  placing_ = row;
  update();
}

void PreviewPanel::SetZoom(double zoom) {
  zoom = std::clamp(zoom, kLeastZoom, kMostZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  // At zoom 1 the pan is dropped so the whole shows centred; the window stores the emitted zoom as
  // a percentage.
  if (zoom_ == 1) pan_ = {};
  update();
  emit ZoomChanged(zoom_);
}

void PreviewPanel::ShowSummary() {
  const auto& parts = plan_.plan.parts;
  QStringList lines;
  if (parts.empty()) {
    lines << (paths_.empty() ? "Add pictures to see the result here." : "No picture of the list can be joined.");
  } else {
    const QString format = kFormatNames[static_cast<size_t>(format_)];
    // Only BMP's size is computed exactly from headers and rows; the others are estimates, hence
    // "about".
    const bool exact = format_ == converter::OutputFormat::Bmp;
    const QString size = (exact ? "" : "about ") + Bytes(plan_.bytes);
    if (parts.size() == 1) {
      lines << QString("%1 x %2 pixels, %3, %4, %5").arg(parts[0].width).arg(parts[0].height).arg(DepthText(plan_.bitsPerPixel), format, size);
    } else {
      int32_t wide = 0, high = 0;
      // The largest width and the largest height may come from different parts.
      for (const auto& part : parts) wide = std::max(wide, part.width), high = std::max(high, part.height);
      lines << QString("%1 parts, %2 to %3, up to %4 x %5 pixels, %6, %7, %8 in all")
                   .arg(parts.size())
                   .arg(QString::fromStdString(plan_.partNames.front()), QString::fromStdString(plan_.partNames.back()))
                   .arg(wide)
                   .arg(high)
                   .arg(DepthText(plan_.bitsPerPixel), format, size);
    }
  }
  // Rows count from 1; row 0 wraps the index past the end and, like any row beyond the paths,
  // gives an empty name.
  auto name = [this](int32_t row) {
    const size_t i = static_cast<size_t>(row) - 1;
    return i < paths_.size() ? QString::fromStdString(app::FileNameOf(paths_[i])) : QString();
  };
  // Only the first unreadable or left-out picture is named; the rest are counted.
  if (!plan_.unreadable.empty()) {
    QString line = "Cannot be read: " + name(plan_.unreadable.front());
    if (plan_.unreadable.size() > 1) line += QString(" and %1 more").arg(plan_.unreadable.size() - 1);
    lines << line;
  }
  if (!plan_.plan.leftOut.empty()) {
    const auto& first = plan_.plan.leftOut.front();
    QString line = "Left out: " + name(first.row) + ": " + QString::fromStdString(first.why);
    if (plan_.plan.leftOut.size() > 1) line += QString(" and %1 more").arg(plan_.plan.leftOut.size() - 1);
    lines << line;
  }
  summary_->setText(lines.join('\n'));
  // The label is capped at half the panel and may cut its lines; the tooltip keeps the full text.
  summary_->setToolTip(summary_->text());
  LayOutSummary();
}

// The summary below the canvas, as high as its lines need (at least kSummaryLines).
void PreviewPanel::LayOutSummary() {
  // The 8 covers the label's contents margins, 4 above and 4 below.
  const int least = summary_->fontMetrics().lineSpacing() * kSummaryLines + 8;
  const int high = std::min(height() / 2, std::max(least, summary_->heightForWidth(width())));
  summary_->setGeometry(0, height() - high, width(), high);
  // The canvas ends where the summary begins, so a new height changes the fit.
  Refit();
}

void PreviewPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutSummary();
}

void PreviewPanel::SetSelected(int32_t row) {
  if (row == selected_) return;
  selected_ = row;
  update();
}

// Over a picture: its file, its size as placed and the part it is in.
bool PreviewPanel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int32_t row = RowAt(help->pos());
  // With no row under the pointer, part stays -1 and the test below returns before the wrapped
  // index is used.
  const Placed placed = row ? PlacedOf(row) : Placed{};
  const size_t i = static_cast<size_t>(row) - 1;
  if (placed.part < 0 || i >= paths_.size()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Size and position are in the part's own pixels, read back from the drawing by PlacedOf.
  QToolTip::showText(help->globalPos(),
                     QString("%1\n%2 x %3 pixels at %4, %5 in %6")
                         .arg(QString::fromStdString(app::FileNameOf(paths_[i])))
                         .arg(placed.rect.width())
                         .arg(placed.rect.height())
                         .arg(placed.rect.left())
                         .arg(placed.rect.top())
                         .arg(QString::fromStdString(plan_.partNames[static_cast<size_t>(placed.part)])),
                     this);
  return true;
}

// The keyboard's zoom and pan, about the panel's centre: + and -, 0 for the whole, the arrows.
void PreviewPanel::keyPressEvent(QKeyEvent* event) {
  constexpr double kStep = 40;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return ZoomAbout(Canvas().center(), 1);
    case Qt::Key_Minus: return ZoomAbout(Canvas().center(), -1);
    // SetZoom returns early when the zoom is already 1, so this repaint is what shows the reset
    // pan.
    case Qt::Key_0: pan_ = {}; SetZoom(1); return update();
    // A positive pan moves the result right, so Left reveals what lies left, 40 panel pixels a
    // press.
    case Qt::Key_Left: pan_.rx() += kStep; return update();
    case Qt::Key_Right: pan_.rx() -= kStep; return update();
    case Qt::Key_Up: pan_.ry() += kStep; return update();
    case Qt::Key_Down: pan_.ry() -= kStep; return update();
    default: QWidget::keyPressEvent(event);
  }
}

// A double-click shows the whole result again.
void PreviewPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pan_ = {};
  // Already at the whole: only the pan reset needs drawing, and no zoom change is reported.
  if (zoom_ == 1) return update();
  zoom_ = 1;
  update();
  emit ZoomChanged(zoom_);
}

QRectF PreviewPanel::Canvas() const { return QRectF(0, 0, width(), summary_->geometry().top()); }

// A text line plus 2 pixels, the same band DrawPart writes each name in.
preview::PartGeometry PreviewPanel::Geometry() const { return {static_cast<double>(fontMetrics().height() + 2), kBetween}; }

std::vector<QSizeF> PreviewPanel::PartSizes() const {
  std::vector<QSizeF> sizes;
  for (const auto& part : plan_.plan.parts) sizes.emplace_back(part.width, part.height);
  return sizes;
}

// The lines of parts and the scale that shows them all, for the plan and the panel's size of now.
void PreviewPanel::Refit() {
  const QRectF canvas = Canvas();
  lines_ = preview::FitLines(PartSizes(), plan_.vertical, QSizeF(canvas.width() - 2 * kPad, canvas.height() - 2 * kPad), Geometry());
}

double PreviewPanel::FitScale() const { return lines_.fitScale; }

// Centred in the canvas, then moved by the pan.
std::vector<QRectF> PreviewPanel::PartRects() const {
  QSizeF whole;
  std::vector<QRectF> rects =
      preview::PlaceParts(PartSizes(), plan_.vertical, lines_.perLine, FitScale() * zoom_, Geometry(), &whole);
  const QRectF canvas = Canvas();
  // Centring uses the whole's size with its name bands, at the current zoom; the pan is added
  // after.
  const QPointF origin = canvas.topLeft() + QPointF(canvas.width() - whole.width(), canvas.height() - whole.height()) / 2 + pan_;
  for (QRectF& rect : rects) rect.translate(origin);
  return rects;
}

QRectF PreviewPanel::PictureRect(int32_t row) const {
  const std::vector<QRectF> rects = PartRects();
  const double scale = FitScale() * zoom_;
  for (size_t p = 0; p < rects.size(); ++p) {
    for (const join::PlacedCell& cell : plan_.plan.parts[p].cells) {
      if (cell.row == row) return {rects[p].left() + cell.x * scale, rects[p].top() + cell.y * scale, cell.w * scale, cell.h * scale};
    }
  }
  // Empty when no cell holds the row, as for an unreadable or left-out picture.
  return {};
}

PreviewPanel::Placed PreviewPanel::PlacedOf(int32_t row) const {
  const QRectF drawn = PictureRect(row);
  const std::vector<QRectF> rects = PartRects();
  const double scale = FitScale() * zoom_;
  for (size_t p = 0; p < rects.size(); ++p) {
    // The part is chosen by the drawn picture's centre, so the answer comes from the drawing, not
    // straight from the cell.
    if (drawn.isNull() || !rects[p].contains(drawn.center())) continue;
    // Worked case: a cell at x 100, 50 wide, drawn at scale 0.5 spans 50 to 75 panel pixels from
    // its part's left; back in part pixels that is 100 to 150, stored as the inclusive QRect 100
    // to 149.
    const QPointF from = (drawn.topLeft() - rects[p].topLeft()) / scale, to = (drawn.bottomRight() - rects[p].topLeft()) / scale;
    return {static_cast<int>(p), QRect(QPoint(static_cast<int>(std::lround(from.x())), static_cast<int>(std::lround(from.y()))),
                                       QPoint(static_cast<int>(std::lround(to.x())) - 1, static_cast<int>(std::lround(to.y())) - 1))};
  }
  return {};
}

int32_t PreviewPanel::RowAt(QPointF at) const {
  // Points over the summary hit nothing, even where a panned part lies beneath it.
  if (!Canvas().contains(at)) return 0;
  const std::vector<QRectF> rects = PartRects();
  const double scale = FitScale() * zoom_;
  for (size_t p = 0; p < rects.size(); ++p) {
    if (!rects[p].contains(at)) continue;
    // Back in part pixels, the point is matched against the plan's cells; names, gaps and
    // background give 0.
    const QPointF inPart = (at - rects[p].topLeft()) / scale;
    for (const join::PlacedCell& cell : plan_.plan.parts[p].cells) {
      if (QRectF(cell.x, cell.y, cell.w, cell.h).contains(inPart)) return cell.row;
    }
  }
  return 0;
}

void PreviewPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Parts panned under the summary are cut at its top edge.
  painter.setClipRect(Canvas());
  const std::vector<QRectF> rects = PartRects();
  const double scale = FitScale() * zoom_;
  thumbnails_.CancelPending();  // what is no longer in view is not made; what is, is asked again below
  for (size_t p = 0; p < rects.size(); ++p) DrawPart(painter, p, rects[p], scale);
  if (placing_ != 0) thumbnails_.CancelPending();  // a running join has the processors: only what is held shows
}

void PreviewPanel::DrawPart(QPainter& painter, size_t p, const QRectF& at, double scale) {
  const join::PlannedPart& part = plan_.plan.parts[p];
  const QRectF canvas = Canvas();
  // At least 60 pixels wide, so a thin part still shows some of its name, shortened in the middle.
  const QRectF named(at.left(), at.top() - fontMetrics().height() - 2, std::max(at.width(), 60.0), fontMetrics().height());
  if (named.intersects(canvas)) {
    painter.setPen(Qt::white);
    const QString name = fontMetrics().elidedText(QString::fromStdString(plan_.partNames[p]), Qt::ElideMiddle,
                                                  static_cast<int>(named.width()));
    painter.drawText(named, Qt::AlignLeft | Qt::AlignBottom, name);
  }
  if (!at.intersects(canvas)) return;
  painter.fillRect(at, QColor(background_.red, background_.green, background_.blue));
  const double ratio = devicePixelRatioF();
  QRectF placing, selected;
  for (const join::PlacedCell& cell : part.cells) {
    const QRectF rect(at.left() + cell.x * scale, at.top() + cell.y * scale, cell.w * scale, cell.h * scale);
    // Off-canvas cells are skipped, so Get is not called for them.
    if (!rect.intersects(canvas)) continue;
    // The selected and placing cells are outlined after all cells, so no neighbour paints over
    // their frames.
    if (cell.row == placing_) placing = rect;
    if (cell.row == selected_) selected = rect;
    const size_t i = static_cast<size_t>(cell.row) - 1;
    // The longer side in device pixels, rounded up and kept within 1 to Thumbnails::kSize: a 30.2
    // x 20 cell at ratio 2 asks for 61.
    const int side = std::clamp(static_cast<int>(std::ceil(std::max(rect.width(), rect.height()) * ratio)), 1, Thumbnails::kSize);
    const QImage thumbnail = i < paths_.size() ? thumbnails_.Get(paths_[i], side) : QImage();
    if (thumbnail.isNull()) {
      painter.fillRect(rect, QColor(0xc8, 0xc8, 0xc8));  // its place, until the thumbnail comes
      // Cells of 6 pixels or less get no border, which would cover them.
      if (rect.width() > 6 && rect.height() > 6) {
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
      }
    } else {
      // Smoothing is on only when the drawn width is less than the thumbnail's.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, rect.width() < thumbnail.width());
      painter.drawImage(rect, thumbnail);
    }
  }
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  // The 1-pixel frame lies just outside the part, covering none of its pixels.
  painter.drawRect(at.adjusted(-0.5, -0.5, 0.5, 0.5));
  if (!selected.isNull()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
    painter.drawRect(selected.adjusted(-1.5, -1.5, 1.5, 1.5));
  }
  // Drawn last and thicker, the placing frame shows over the dashes when one row is both.
  if (!placing.isNull()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawRect(placing.adjusted(-1, -1, 1, 1));
  }
}

void PreviewPanel::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch gives 120, one zoom step; finer wheels give fractions. Only the vertical
  // wheel zooms.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) ZoomAbout(event->position(), steps);
}

// Zooms by 1.25 a step, the point of the result at `at` staying where it is.
void PreviewPanel::ZoomAbout(QPointF at, double steps) {
  // One step multiplies by 1.25 and -1 divides by it: zoom 1 becomes 1.25 or 0.8, within 0.25 to
  // 64.
  const double zoom = std::clamp(zoom_ * std::pow(1.25, steps), kLeastZoom, kMostZoom);
  if (zoom == zoom_ || plan_.plan.parts.empty()) return;
  // The point of the result under the pointer stays under it: found in the part under the pointer
  // (or the first), as names and the space between parts keep their size at every zoom.
  const std::vector<QRectF> before = PartRects();
  size_t p = 0;
  while (p + 1 < before.size() && !before[p].contains(at)) ++p;
  if (!before[p].contains(at)) p = 0;
  const double scaleBefore = FitScale() * zoom_;
  const QPointF inResult = (at - before[p].topLeft()) / scaleBefore;
  zoom_ = zoom;
  // The new zoom moves the part's corner; the pan takes up the difference so the same result pixel
  // lands at `at` again.
  pan_ += at - (PartRects()[p].topLeft() + inResult * FitScale() * zoom_);
  update();
  emit ZoomChanged(zoom_);
}

void PreviewPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true, dragging_ = false;
  pressedAt_ = event->position(), panAtPress_ = pan_;
}

void PreviewPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseMoveEvent(event);
  const QPointF moved = event->position() - pressedAt_;
  // Movement under the platform's drag distance still counts as a click, so a shaky click selects
  // rather than pans.
  if (!dragging_ && moved.manhattanLength() < QApplication::startDragDistance()) return;
  if (!dragging_) setCursor(Qt::ClosedHandCursor);
  dragging_ = true;
  // The total movement since the press, added to the pan of then.
  pan_ = panAtPress_ + moved;
  update();
}

void PreviewPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  // A drag ends without clicking the picture under it.
  if (dragging_) {
    dragging_ = false;
    unsetCursor();
    return;
  }
  // Nothing is sent over background; the window selects and scrolls to the clicked row.
  if (const int32_t row = RowAt(event->position())) emit RowClicked(row);
}
