#pragma once
// ListView1, the image list: one row per input file, its full path, in join order. Rows are
// removed with Delete or a double-click, cleared, moved up and down, and exchanged by dragging an
// entry over other rows. The editing commands do nothing while the window is busy.

#include <QTreeWidget>
#include <functional>

#include "IntakeRows.h"
#include "Thumbnails.h"

class QLabel;

class ImageListView : public QTreeWidget, public intake::Rows {
  Q_OBJECT

 public:
  explicit ImageListView(QWidget* parent, std::function<bool()> isBusy);

  // The rows, for the join and the intake.
  int32_t Count() const override { return topLevelItemCount(); }
  std::string RowText(int32_t row) const override;
  void AppendRow(const std::string& path);
  void Append(const std::string& path) override { AppendRow(path); }
  // Local files and folders dropped on the list go here, in the drop's order.
  void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) { onDrop_ = std::move(handler); }

  // The commands; each does nothing while the window is busy.
  void RemoveSelected();
  void ClearRows();
  void MoveSelectedUp();
  void MoveSelectedDown();
  int SelectedPosition() const;  // 1-based; 0 when no row is selected

  // The drag: press, row click, move (with the pointer's screen position), release.
  void PressAt(const QPoint& position);
  void MoveTo(const QPoint& position, const QPoint& globalPosition);
  void Release();

  void SetDragCursor(const QCursor& cursor) { dragCursor_ = cursor, hasDragCursor_ = true; }

  // The thumbnails of the rows' pictures, shared with the preview.
  Thumbnails& Thumbs() { return thumbnails_; }

  // The tooltip of a row, as shown: for tests.
  QWidget* RowTip() const { return tip_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void Exchange(QTreeWidgetItem* under);
  static std::string PathOf(const QTreeWidgetItem* item);
  static void SetPath(QTreeWidgetItem* item, const std::string& path);
  static QString RowToolTip(const std::string& path);
  void ShowRowTip(const std::string& path, const QPoint& at);
  void HideRowTip();

  Thumbnails thumbnails_;
  QWidget* tip_ = nullptr;  // a row's tooltip: its thumbnail over its path and size
  QLabel *tipPicture_ = nullptr, *tipText_ = nullptr;
  std::string tipPath_;
  QPoint tipAt_;

  std::function<bool()> isBusy_;
  std::function<void(const std::vector<std::string>&)> onDrop_;
  bool armed_ = false;
  QTreeWidgetItem* dragged_ = nullptr;  // kept valid: cleared whenever rows are removed
  QCursor dragCursor_;
  bool hasDragCursor_ = false;
};
