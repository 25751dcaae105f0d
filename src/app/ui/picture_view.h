#pragma once
// The picture view: a scrollable view that loads a named picture file through
// the core's decoders, reports why a file cannot be shown, tells whether what
// it loaded is usable, and can shrink a large picture to its own size.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <functional>
#include <string>

#include "pictures/image_info.h"

namespace pictavo {

class TUserInterface;

// After the file name when the file is missing.
inline constexpr char kFileNotFound[] = ": file not found";

// A decoded picture is usable when it is more than 1 pixel wide or high, or
// when the file itself states a side of 1 pixel.
bool IsUsablePicture(int width, int height, int stated_width, int stated_height);

class TJwImageEnView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Error report: the message and a stop flag the handler may set.
  using TErrorHandler = std::function<void(const std::string& message, bool& stop)>;

  // Reports go to OnError when set, else to ui's error box (when ui is given).
  explicit TJwImageEnView(TUserInterface* ui, QWidget* parent = nullptr);

  // Shows the named file: nothing happens when the name is the one already
  // asked for (names compare exactly). An empty name empties the view; a
  // name of an unsupported format or of a missing file is reported and
  // empties it.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return file_name_; }
  // Loads the file, whatever name was asked for before; reports a file that
  // gives no usable picture. Returns Valid().
  virtual bool Load(const std::string& name);
  // Loads the file asked for again; false when its type is not supported,
  // it no longer exists or it gives no usable picture.
  bool Reload();
  // Empties the picture (the file name stays).
  void Clear();

  // Shrinks a picture larger than the view to the view's size (never
  // enlarges); off shows it at 100 %.
  void SetScaleToFit(bool on);
  bool ScaleToFit() const { return scale_to_fit_; }

  bool Valid() const { return valid_; }
  TImageFileType FileType() const { return file_type_; }
  // The size of the picture held while valid, else 0.
  int PictureWidth() const { return valid_ ? image_.width() : 0; }
  int PictureHeight() const { return valid_ ? image_.height() : 0; }
  // The size the picture is shown at.
  QSize ShownSize() const { return shown_; }
  const QImage& Image() const { return image_; }

  TErrorHandler OnError;

 signals:
  // After every load attempt, with the file's name.
  void Loaded(const QString& name, bool valid);
  void DoubleClicked(Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Report(const std::string& message);
  void Fit();
  void ShowAt(QSize size);
  void UpdateScrollBars();
  bool Scrollable() const;
  void ClearPicture();

  TUserInterface* ui_;
  std::string file_name_;
  TImageFileType file_type_ = iftUnknown;
  bool valid_ = false;
  bool scale_to_fit_ = false;
  QImage image_;
  QImage scaled_;  // image_ at the shown size when that differs
  QSize shown_;
  bool dragging_ = false;
  QPoint drag_start_;
  QPoint scroll_start_;
};

}  // namespace pictavo
