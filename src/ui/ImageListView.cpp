#include "ImageListView.h"

#include <QHeaderView>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {
constexpr int kColumnWidth = 400;  // 6000 twips
// Screen rows above and below which an exchange scrolls the neighbouring row into view.
constexpr int kScrollUpBelow = 305;
constexpr int kScrollDownAbove = 364;
}  // namespace

ImageListView::ImageListView(QWidget* parent, std::function<bool()> isBusy)
    : QTreeWidget(parent), isBusy_(std::move(isBusy)) {
  setObjectName("ListView1");
  setColumnCount(1);
  setHeaderLabels({"BMP File(s)"});
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  setColumnWidth(0, kColumnWidth);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setToolTip("Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
             "reveal full names.");
  setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

std::string ImageListView::RowText(int32_t row) const {
  const QTreeWidgetItem* item = topLevelItem(row - 1);
  return item ? item->text(0).toStdString() : std::string();
}

void ImageListView::AppendRow(const std::string& path) {
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, QString::fromStdString(path));
  if (!currentItem()) setCurrentItem(item);
}

int ImageListView::SelectedPosition() const {
  QTreeWidgetItem* item = currentItem();
  return item ? indexOfTopLevelItem(item) + 1 : 0;
}

void ImageListView::RemoveSelected() {
  if (isBusy_() || Count() == 0) return;
  QTreeWidgetItem* item = currentItem();
  if (!item) return;
  if (item == dragged_) dragged_ = nullptr;
  delete takeTopLevelItem(indexOfTopLevelItem(item));
}

void ImageListView::ClearRows() {
  if (isBusy_()) return;
  dragged_ = nullptr;
  clear();
}

// A move re-creates the row from its text: the two neighbouring entries change places and the
// selection follows the moved one.
void ImageListView::MoveSelectedUp() {
  if (isBusy_() || Count() == 0) return;
  const int i = SelectedPosition();
  if (i > 1) {
    QTreeWidgetItem* item = takeTopLevelItem(i - 1);
    if (item == dragged_) dragged_ = nullptr;
    insertTopLevelItem(i - 2, item);
    setCurrentItem(item);
    scrollToItem(item);
  }
  setFocus();
}

void ImageListView::MoveSelectedDown() {
  if (isBusy_() || Count() == 0) return;
  const int i = SelectedPosition();
  if (i >= 1 && i < Count()) {
    QTreeWidgetItem* item = takeTopLevelItem(i - 1);
    if (item == dragged_) dragged_ = nullptr;
    insertTopLevelItem(i, item);
    setCurrentItem(item);
    scrollToItem(item);
  }
  setFocus();
}

void ImageListView::PressAt(const QPoint& position) {
  armed_ = true;
  if (QTreeWidgetItem* item = itemAt(position)) {  // a row click: this row is carried
    setCurrentItem(item);
    if (hasDragCursor_) viewport()->setCursor(dragCursor_);
    dragged_ = item;
  }
}

void ImageListView::MoveTo(const QPoint& position, const QPoint& globalPosition) {
  if (!armed_) return;
  QTreeWidgetItem* under = itemAt(position);
  if (!under || !dragged_ || under->text(0) == dragged_->text(0)) return;
  Exchange(under);
  const int at = indexOfTopLevelItem(under);
  if (globalPosition.y() < kScrollUpBelow && at >= 1) {
    scrollToItem(topLevelItem(at - 1));
  } else if (globalPosition.y() > kScrollDownAbove && at + 1 < Count()) {
    scrollToItem(topLevelItem(at + 1));
  }
}

void ImageListView::Exchange(QTreeWidgetItem* under) {
  const QString carried = dragged_->text(0);
  dragged_->setText(0, under->text(0));
  under->setText(0, carried);
  setCurrentItem(under);
  dragged_ = under;
}

void ImageListView::Release() {
  armed_ = false;
  viewport()->unsetCursor();
}

void ImageListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    RemoveSelected();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent*) { RemoveSelected(); }

void ImageListView::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  PressAt(event->position().toPoint());
}

void ImageListView::mouseMoveEvent(QMouseEvent* event) {
  MoveTo(event->position().toPoint(), event->globalPosition().toPoint());
}

void ImageListView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  Release();
}

namespace {
// The local paths a drop carries; none when it carries no files.
std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}
}  // namespace

// Anything but a list of local files is refused while it is dragged over the list.
void ImageListView::dragEnterEvent(QDragEnterEvent* event) {
  if (LocalPaths(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void ImageListView::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalPaths(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void ImageListView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (onDrop_) onDrop_(paths);
}
