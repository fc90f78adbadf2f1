#include "ImageListView.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QUrl>

#include "Codecs.h"
#include "DepthText.h"

namespace {
constexpr int kPathRole = Qt::UserRole;  // a row's path, as bytes
// Screen rows above and below which an exchange scrolls the neighbouring row into view.
constexpr int kScrollUpBelow = 305;
constexpr int kScrollDownAbove = 364;
}  // namespace

ImageListView::ImageListView(QWidget* parent, std::function<bool()> isBusy)
    : QTreeWidget(parent), isBusy_(std::move(isBusy)) {
  setObjectName("ListView1");
  setColumnCount(1);
  setHeaderLabels({"BMP File(s)"});
  // The one column fills the list, and a long path is shortened in its middle: the file name
  // stays in sight; the row's tooltip shows it whole.
  header()->setStretchLastSection(true);
  setTextElideMode(Qt::ElideMiddle);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // As rich text, so that it wraps instead of running 700 pixels wide.
  setToolTip("<p>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
             "reveal full names.</p>");
  setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// A row keeps its path's bytes as they are (a name need not be UTF-8); it shows them with
// replacement marks where they are not.
std::string ImageListView::RowText(int32_t row) const {
  const QTreeWidgetItem* item = topLevelItem(row - 1);
  return item ? PathOf(item) : std::string();
}

std::string ImageListView::PathOf(const QTreeWidgetItem* item) {
  const QByteArray bytes = item->data(0, kPathRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void ImageListView::SetPath(QTreeWidgetItem* item, const std::string& path) {
  item->setData(0, kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  item->setText(0, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

void ImageListView::AppendRow(const std::string& path) {
  auto* item = new QTreeWidgetItem(this);
  SetPath(item, path);
  if (!currentItem()) setCurrentItem(item);
}

// Only a row that is selected counts: after a click on blank space there is none.
int ImageListView::SelectedPosition() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.front()) + 1;
}

void ImageListView::RemoveSelected() {
  if (isBusy_() || Count() == 0) return;
  const int position = SelectedPosition();
  if (position == 0) return;
  QTreeWidgetItem* item = topLevelItem(position - 1);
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
  if (!under || !dragged_ || PathOf(under) == PathOf(dragged_)) return;
  Exchange(under);
  const int at = indexOfTopLevelItem(under);
  if (globalPosition.y() < kScrollUpBelow && at >= 1) {
    scrollToItem(topLevelItem(at - 1));
  } else if (globalPosition.y() > kScrollDownAbove && at + 1 < Count()) {
    scrollToItem(topLevelItem(at + 1));
  }
}

void ImageListView::Exchange(QTreeWidgetItem* under) {
  const std::string carried = PathOf(dragged_);
  SetPath(dragged_, PathOf(under));
  SetPath(under, carried);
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
  // Ctrl+Up and Ctrl+Down move the selected row, as the Move buttons do; the focus stays here.
  if (event->modifiers() == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    event->key() == Qt::Key_Up ? MoveSelectedUp() : MoveSelectedDown();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (itemAt(event->position().toPoint())) RemoveSelected();  // a double-click on blank space removes nothing
}

// Each row's tooltip: a thumbnail of its picture over its full path and what its header says of
// the picture, worked out when asked; the thumbnail comes when it is made.
bool ImageListView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const QTreeWidgetItem* item = itemAt(help->pos());
      if (!item) {
        HideRowTip();
        return QTreeWidget::viewportEvent(event);  // the list's own tooltip
      }
      QToolTip::hideText();
      ShowRowTip(PathOf(item), help->globalPos());
      return true;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
      HideRowTip();
      break;
    case QEvent::MouseMove:
      if (tip_ && tip_->isVisible() && (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - tipAt_).manhattanLength() > 8) {
        HideRowTip();
      }
      break;
    default:
      break;
  }
  return QTreeWidget::viewportEvent(event);
}

void ImageListView::ShowRowTip(const std::string& path, const QPoint& at) {
  if (!tip_) {
    tip_ = new QFrame(this, Qt::ToolTip);
    tip_->setObjectName("RowTip");
    static_cast<QFrame*>(tip_)->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(tip_);
    layout->setContentsMargins(4, 4, 4, 4);
    tipPicture_ = new QLabel(tip_);
    tipText_ = new QLabel(tip_);
    tipText_->setWordWrap(true);
    tipText_->setMaximumWidth(420);
    layout->addWidget(tipPicture_);
    layout->addWidget(tipText_);
    connect(&thumbnails_, &Thumbnails::Ready, this, [this](const QString&) {
      if (tip_->isVisible()) ShowRowTip(tipPath_, tipAt_);
    });
  }
  tipPath_ = path;
  tipAt_ = at;
  constexpr int kTipPicture = 128;  // the long side of the tip's picture, at most
  QImage thumbnail = thumbnails_.Get(path, kTipPicture);
  if (thumbnail.width() > kTipPicture || thumbnail.height() > kTipPicture) {
    thumbnail = thumbnail.scaled(kTipPicture, kTipPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  tipPicture_->setPixmap(QPixmap::fromImage(thumbnail));
  tipPicture_->setVisible(!thumbnail.isNull());
  tipText_->setText(RowToolTip(path));
  tip_->adjustSize();
  tip_->move(at + QPoint(12, 16));
  tip_->show();
}

void ImageListView::HideRowTip() {
  if (tip_) tip_->hide();
}

QString ImageListView::RowToolTip(const std::string& path) {
  QString about;
  try {
    const converter::PictureHead head = converter::ProbePicture(path);
    // Non-breaking spaces keep the depth on one line of the wrapped tip.
    const QString depth = DepthText(head.bitsPerPixel).replace(' ', QChar::Nbsp);
    about = head.width > 0 ? QString("%1 x %2 pixels, ").arg(head.width).arg(head.height) + depth : depth;
  } catch (const std::exception& error) {
    about = QString::fromStdString(error.what());
  }
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())) + "\n" + about;
}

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

// The local paths a drop carries, byte for byte as the addresses give them; none when it carries
// no files.
std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    paths.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  return paths;
}

// A drop is taken as a copy or a link, never as a move: the source must keep its files.
bool TakeWithoutMoving(QDropEvent* event) {
  if (LocalPaths(event->mimeData()).empty()) return false;
  if (event->possibleActions() & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (event->possibleActions() & Qt::LinkAction) {
    event->setDropAction(Qt::LinkAction);
  } else {
    return false;
  }
  event->accept();
  return true;
}

}  // namespace

// Anything but a list of local files is refused while it is dragged over the list.
void ImageListView::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeWithoutMoving(event)) event->ignore();
}

void ImageListView::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeWithoutMoving(event)) event->ignore();
}

void ImageListView::dropEvent(QDropEvent* event) {
  if (!TakeWithoutMoving(event)) {
    event->ignore();
    return;
  }
  if (onDrop_) onDrop_(LocalPaths(event->mimeData()));
}
