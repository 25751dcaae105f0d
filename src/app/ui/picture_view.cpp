/*
 * Shows one picture file in a scrolling area. SetFileName checks the name, the type and whether
 * the file exists; Load then reads it, decodes it with its orientation applied and copies it into
 * a QImage, sending any failure to OnError or to the ui's error box. Fit and ShowAt choose the
 * shown size and keep a smoothly scaled copy only when that size differs from the decoded one.
 * UpdateScrollBars derives the scroll ranges from that size, and paintEvent centres the picture or
 * offsets it by them. A left-button drag scrolls a picture larger than the view, and a
 * double-click is passed on as a signal.
 */
#include "app/ui/picture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstring>
#include <new>
#include <span>

#include "imaging/codecs/codec.h"
#include "imaging/fit_image_size.h"
#include "imaging/image_conv.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"

namespace pictavo {

namespace {

// Copies line by line because QImage pads each scanline to 4 bytes: a width of 5 copies 15 bytes
// into a 16-byte line.
QImage ToImage(const TRaster& raster) {
  QImage image(raster.width, raster.height, QImage::Format_RGB888);
  // A null QImage means it could not allocate; Load reports the resulting bad_alloc as a corrupted
  // file.
  if (image.isNull()) throw std::bad_alloc();
  const size_t row_bytes = static_cast<size_t>(raster.width) * 3;
  for (int y = 0; y < raster.height; ++y) std::memcpy(image.scanLine(y), raster.row(y), row_bytes);
  return image;
}

// Types the view can decode: known, not GIF, and with a decoder here.
bool ShowableType(TImageFileType type) {
  return type != iftUnknown && type != iftGif && CanDecode(type);
}

}  // namespace

// Example: a 1x1 decode from a header stating 640x480 is unusable, while a 1x1 decode from a
// header stating 1x1 is usable; a side of 0 is never usable.
bool IsUsablePicture(int width, int height, int stated_width, int stated_height) {
  if (width < 1 || height < 1) return false;
  return width > 1 || height > 1 || stated_width == 1 || stated_height == 1;
}

TJwImageEnView::TJwImageEnView(TUserInterface* ui, QWidget* parent)
    : QAbstractScrollArea(parent), ui_(ui) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
}

// OnError takes precedence over ui_; with neither set, the message is dropped.
void TJwImageEnView::Report(const std::string& message) {
  if (OnError) {
    bool stop = false;
    OnError(message, stop);
  } else if (ui_) {
    ui_->ShowError(message);
  }
}

// file_name_ and file_type_ stay, so a later SetFileName with the same name returns early and does
// nothing.
void TJwImageEnView::ClearPicture() {
  valid_ = false;
  image_ = QImage();
  scaled_ = QImage();
  shown_ = QSize();
  dragging_ = false;
  UpdateScrollBars();
  viewport()->update();
}

void TJwImageEnView::Clear() {
  ClearPicture();
}

void TJwImageEnView::SetFileName(const std::string& name) {
  // Asking again for the current name keeps whatever is shown, even a failed load; Reload reads
  // the same name anew.
  if (name == file_name_) return;
  file_name_ = name;
  // Cleared before any check so that a failing name never leaves the old picture counted as valid.
  valid_ = false;
  if (name.empty()) {
    file_type_ = iftUnknown;
    ClearPicture();
    return;
  }
  // The type comes from the extension alone.
  file_type_ = ImageTypeFromExt(name);
  if (!ShowableType(file_type_)) {
    ClearPicture();
    Report(NamePart(name) + kFileFormatNotSupported);
    return;
  }
  if (!StatPath(name)) {
    ClearPicture();
    Report(NamePart(name) + kFileNotFound);
    return;
  }
  // Load has already reported its own failure; this only empties the view.
  if (!Load(name)) ClearPicture();
}

bool TJwImageEnView::Load(const std::string& name) {
  // Painting is held off while the picture is replaced, so no empty in-between state is drawn; it
  // is turned back on before the final update.
  setUpdatesEnabled(false);
  ClearPicture();
  const std::string shown_name = NamePart(name);
  std::string failure;
  try {
    std::string why;
    std::optional<std::string> bytes = ReadRegularFile(name, kMaxPictureBytes, why);
    if (!bytes) throw EPictavo(shown_name + ": " + why);
    const std::span<const uint8_t> file_bytes(reinterpret_cast<const uint8_t*>(bytes->data()),
                                              bytes->size());
    TDecodeOptions options;
    options.file_name = shown_name;
    TImageHeader header;
    int orientation = 1;
    TRaster raster =
        LoadOrientedImage(file_bytes, ImageTypeFromExt(name), options, &header, &orientation);
    // The file bytes are freed as soon as the raster exists, before the QImage copy is made.
    bytes.reset();
    int stated_width = header.width, stated_height = header.height;
    // Orientations 5 to 8 turn the picture a quarter turn, so the header's sides are swapped to
    // match the raster: a header of 480x640 is compared as 640x480.
    if (orientation >= 5 && orientation <= 8) std::swap(stated_width, stated_height);
    if (header.type != iftGif &&
        IsUsablePicture(raster.width, raster.height, stated_width, stated_height)) {
      image_ = ToImage(raster);
      valid_ = true;
    } else {
      failure = shown_name + kFileCorrupted;
    }
  } catch (const EPictureTooLarge& e) {
    // The message has two %d places, filled in order with the width and then the height.
    failure = shown_name + kFileTooLarge;
    failure.replace(failure.find("%d"), 2, std::to_string(e.width));
    failure.replace(failure.find("%d"), 2, std::to_string(e.height));
  } catch (const ECodec&) {
    failure = shown_name + kFileCorrupted;
  } catch (const std::bad_alloc&) {
    failure = shown_name + kFileCorrupted;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!valid_) image_ = QImage();
  // The size is recomputed even after a failure, so the empty image gives an empty shown size and
  // zero scroll ranges.
  if (scale_to_fit_) {
    Fit();
  } else {
    ShowAt(image_.size());
  }
  setUpdatesEnabled(true);
  viewport()->update();
  if (!failure.empty()) Report(failure);
  // Emitted on failure as well as on success.
  emit Loaded(QString::fromStdString(name), valid_);
  return valid_;
}

bool TJwImageEnView::Reload() {
  const TImageFileType type = ImageTypeFromExt(file_name_);
  // These checks come before Load, so a vanished file returns false without a report and without
  // clearing the picture already shown.
  if (file_name_.empty() || !ShowableType(type) || !FileExists(file_name_)) return false;
  file_type_ = type;
  return Load(file_name_);
}

void TJwImageEnView::SetScaleToFit(bool on) {
  if (on == scale_to_fit_) return;
  scale_to_fit_ = on;
  if (on) {
    Fit();
  } else {
    ShowAt(image_.size());
  }
}

void TJwImageEnView::Fit() {
  int width = image_.width(), height = image_.height();
  if (width > 0 && height > 0) {
    const QSize room = maximumViewportSize();
    // scReduce only shrinks, in place, to the area the viewport would have without scroll bars; an
    // empty image skips this and stays 0x0.
    FitImageSize(width, height, scReduce, room.width(), room.height());
  }
  ShowAt(QSize(width, height));
}

void TJwImageEnView::ShowAt(QSize size) {
  if (image_.isNull()) size = QSize();
  // The scaled copy is rebuilt only for a new size, or when none exists for a size other than the
  // image's own. For example, 800x600 fitted into 400x300 keeps a 400x300 copy, and 800x600 shown
  // at its own size keeps none.
  if (size != shown_ || (scaled_.isNull() && size != image_.size())) {
    shown_ = size;
    scaled_ = size.isEmpty() || size == image_.size()
                  ? QImage()
                  : image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  UpdateScrollBars();
  viewport()->update();
}

void TJwImageEnView::UpdateScrollBars() {
  const QSize area = viewport()->size();
  // A range covers only the part beyond the viewport: 1000 pixels in a 600-wide view scrolls
  // 0..400, and a smaller picture gets 0..0.
  horizontalScrollBar()->setRange(0, std::max(0, shown_.width() - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, std::max(0, shown_.height() - area.height()));
  verticalScrollBar()->setPageStep(area.height());
  viewport()->setCursor(Scrollable() ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

bool TJwImageEnView::Scrollable() const {
  return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}

void TJwImageEnView::paintEvent(QPaintEvent*) {
  if (image_.isNull() || shown_.isEmpty()) return;
  QPainter painter(viewport());
  const QSize area = viewport()->size();
  // A picture smaller than the view stands in its middle.
  const int x = shown_.width() < area.width() ? (area.width() - shown_.width()) / 2
                                              : -horizontalScrollBar()->value();
  const int y = shown_.height() < area.height() ? (area.height() - shown_.height()) / 2
                                                : -verticalScrollBar()->value();
  painter.drawImage(QPoint(x, y), scaled_.isNull() ? image_ : scaled_);
}

// A fitted picture is fitted again to the new area; at 100 % only the ranges change.
void TJwImageEnView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (scale_to_fit_) {
    Fit();
  } else {
    UpdateScrollBars();
  }
}

// paintEvent reads the scroll values itself, so scrolling only needs a repaint.
void TJwImageEnView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TJwImageEnView::mousePressEvent(QMouseEvent* event) {
  // A drag starts only when the picture is larger than the view; any other press goes to the base
  // class.
  if (event->button() == Qt::LeftButton && Scrollable()) {
    dragging_ = true;
    drag_start_ = event->position().toPoint();
    scroll_start_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void TJwImageEnView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  // The picture follows the mouse.
  const QPoint moved = event->position().toPoint() - drag_start_;
  // Mouse travel is subtracted from the starting scroll value: dragging 50 pixels right from value
  // 200 sets 150.
  horizontalScrollBar()->setValue(scroll_start_.x() - moved.x());
  verticalScrollBar()->setValue(scroll_start_.y() - moved.y());
  event->accept();
}

void TJwImageEnView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    viewport()->setCursor(Scrollable() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TJwImageEnView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The first press of a double-click may have started a drag; ending it here stops later moves
    // from scrolling.
    dragging_ = false;
    emit DoubleClicked(event->modifiers());
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

}  // namespace pictavo
