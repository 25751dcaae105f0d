/*
 * A tool window that stays on top and previews one picture in a fit-to-window view. ShowPicture
 * and FollowGrid only record requested_ and start timer_; OnTimer later loads the latest request,
 * so the path requested last is the one that loads, and a file not there yet is tried again on
 * later runs. sizer_ decides the window size on load, on a full-size toggle and on zoom, and
 * resizeEvent tells it whether a size change was the window's own or the user's. Position, the
 * full-size flag and the limit are read from store_ at construction and written back when the
 * window closes.
 */
#include "app/ui/preview_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

namespace {

// CustomizeWindowHint limits the title bar to the hints listed here: a title and a close button.
constexpr Qt::WindowFlags kPreviewFlags = Qt::Tool | Qt::WindowStaysOnTopHint |
                                          Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowCloseButtonHint;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TfrmImagePreview::TfrmImagePreview(TRegOrIni& store, TUserInterface& ui, QWidget* owner)
    : QWidget(owner, kPreviewFlags), store_(store), ui_(ui), timer_(this) {
  setObjectName(QStringLiteral("frmImagePreview"));
  setWindowTitle(tr("Preview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  view_ = new TJwImageEnView(&ui_, this);
  view_->setObjectName(QStringLiteral("vclImagePreview"));
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setMinimumSize(1, 1);
  view_->SetScaleToFit(true);
  view_->setToolTip(
      tr("Double-click to increase size limit, double-click+Shift to reduce size limit"));
  layout->addWidget(view_);
  // Shift with a double-click zooms out; a plain double-click zooms in.
  connect(view_, &TJwImageEnView::DoubleClicked, this, [this](Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) {
      ZoomOut();
    } else {
      ZoomIn();
    }
  });
  BuildMenu();

  // The starting size is set before RestoreSettings, which uses the size plus the frame to place
  // the window on a screen.
  UpdateMinimumSize();
  ResizeClient(kPreviewInitialClient);
  // The timer runs OnTimer after its delay, and its errors go to the error box.
  timer_.OnDelayOver = [this](int& status) { OnTimer(status); };
  timer_.OnTickError = [this](const std::string& message) { ui_.ShowError(message); };
  RestoreSettings(owner);
}

void TfrmImagePreview::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmnImagePreview"));
  full_size_ = menu_->addAction(tr("&Full Size"));
  full_size_->setObjectName(QStringLiteral("smnFullSize"));
  full_size_->setCheckable(true);
  full_size_->setStatusTip(tr("Check this menu item to show image at full size"));
  zoom_in_ = menu_->addAction(tr("Zoom &In"));
  zoom_in_->setObjectName(QStringLiteral("smnZoomIn"));
  zoom_in_->setStatusTip(tr("Increase the size of the picture"));
  zoom_out_ = menu_->addAction(tr("Zoom &Out"));
  zoom_out_->setObjectName(QStringLiteral("smnZoomOut"));
  zoom_out_->setStatusTip(tr("Decrease the size of the picture"));
  menu_->addSeparator();
  reload_ = menu_->addAction(tr("&Reload"));
  reload_->setObjectName(QStringLiteral("smnReload"));

  connect(full_size_, &QAction::triggered, this, [this](bool on) { SetFullSize(on); });
  connect(zoom_in_, &QAction::triggered, this, [this] { ZoomIn(); });
  connect(zoom_out_, &QAction::triggered, this, [this] { ZoomOut(); });
  connect(reload_, &QAction::triggered, this, [this] { view_->Reload(); });

  QWidget* area = view_->viewport();
  // The menu opens only over the picture area, at the clicked point mapped to the screen.
  area->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(area, &QWidget::customContextMenuRequested, this,
          [this, area](const QPoint& at) { menu_->popup(area->mapToGlobal(at)); });
  UpdateMenu();
}

void TfrmImagePreview::UpdateMenu() {
  // Zoom In and Zoom Out are offered only while full size is off.
  full_size_->setChecked(sizer_.full_size);
  zoom_in_->setEnabled(!sizer_.full_size);
  zoom_out_->setEnabled(!sizer_.full_size);
}

QRect TfrmImagePreview::ScreenArea() const {
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  // With no screen found, an area of 1024x768 at the origin is assumed.
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize TfrmImagePreview::Frame() {
  // The frame is measured only while the window is visible; otherwise the last measured frame is
  // returned. A new frame changes the minimum size, which depends on it.
  if (isVisible()) {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() >= 0 && frame.height() >= 0 && frame != frame_) {
      frame_ = frame;
      UpdateMinimumSize();
    }
  }
  return frame_;
}

// Example: an available area of 1920x1040 with a 16x39 frame leaves 1904x1001 for the client.
TClientSize TfrmImagePreview::Room() {
  const QRect area = ScreenArea();
  const QSize frame = Frame();
  return {area.width() - frame.width(), area.height() - frame.height()};
}

// Example: a minimum window of 200x150 with a 16x39 frame gives a client minimum of 184x111, and
// never less than 1x1.
void TfrmImagePreview::UpdateMinimumSize() {
  // The minimum is the window's outer size; the client gets what the frame
  // leaves of it.
  setMinimumSize(std::max(1, kPreviewMinimumWindow.width - frame_.width()),
                 std::max(1, kPreviewMinimumWindow.height - frame_.height()));
}

// resizing_ marks a resize event delivered during resize() as the window's own; own_size_ catches
// a confirmation that arrives later.
void TfrmImagePreview::ResizeClient(TClientSize client) {
  resizing_ = true;
  resize(client.width, client.height);
  resizing_ = false;
  own_size_ = size();
}

void TfrmImagePreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A desktop may confirm the window's own size change later: a size that
  // equals it is never the user's.
  const bool own = resizing_ || event->size() == own_size_;
  sizer_.ClientResized({event->size().width(), event->size().height()}, own);
}

void TfrmImagePreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame is measured as soon as the window is shown.
  Frame();
}

void TfrmImagePreview::RestoreSettings(QWidget* owner) {
  // Without an owner, the screen area's top-left corner stands in as the owner's position.
  const QPoint owner_at = owner ? owner->window()->pos() : ScreenArea().topLeft();
  const QList<QScreen*> screens = QGuiApplication::screens();
  const TImagePreviewSettings s = ReadImagePreviewSettings(store_, static_cast<int>(screens.size()),
                                                           owner_at.x(), owner_at.y());
  std::vector<TDesktopRect> areas;
  for (const QScreen* screen : screens) {
    const QRect r = screen->availableGeometry();
    areas.push_back({r.left(), r.top(), r.width(), r.height()});
  }
  int left = s.left, top = s.top;
  const QSize outer = size() + Frame();
  // left and top are adjusted in place against every screen's available area, using the window's
  // outer size.
  RestorePreviewPosition(left, top, {outer.width(), outer.height()}, areas, owner_at.x(),
                         owner_at.y());
  // The full-size flag is applied before the limit is taken from the settings.
  SetFullSize(s.show_full_size);
  sizer_.limit = s.limit;
  move(left, top);
}

void TfrmImagePreview::SaveSettings() {
  TImagePreviewSettings s;
  s.monitor_count = static_cast<int>(QGuiApplication::screens().size());
  s.top = pos().y();
  s.left = pos().x();
  s.show_full_size = sizer_.full_size;
  s.limit = sizer_.limit;
  WriteImagePreviewSettings(store_, s);
}

void TfrmImagePreview::closeEvent(QCloseEvent* event) {
  // A request still being retried (a missing file) must not bring the
  // window back after the user closed it.
  timer_.Stop();
  // The timer is stopped before the settings are written.
  SaveSettings();
  event->accept();
}

void TfrmImagePreview::RequestPicture(const std::string& path) {
  // requested_ always holds the newest path; a running timer reads it on its next run, so it is
  // not started again.
  requested_ = path;
  // File names compare exactly: on Linux B.jpg and b.jpg are two pictures.
  if (!timer_.Running() && path != view_->FileName()) timer_.Start(!view_->Valid());
}

void TfrmImagePreview::ShowPicture(const std::string& path) {
  RequestPicture(path);
  // A closed window that already holds the picture is shown again as it is.
  if (!isVisible() && !timer_.Running() && path == view_->FileName()) show();
  // Raising brings an already visible window to the front.
  if (isVisible()) raise();
}

void TfrmImagePreview::FollowGrid(const std::string& path) {
  // A hidden window ignores changes of the selection.
  if (!isVisible()) return;
  // The empty path, or a path this window does not show, clears the window instead.
  if (!path.empty() && ShowsInPreviewWindow(path)) {
    RequestPicture(path);
  } else {
    ClearPicture();
  }
}

void TfrmImagePreview::ClearPicture() {
  // Nothing is wanted any more: a pending request must not fill the view again.
  requested_.clear();
  view_->SetFileName({});
  setWindowTitle(tr("Preview"));
}

void TfrmImagePreview::OnTimer(int& status) {
  // A missing file leaves the view's name unchanged, so the next run tries it again. A file that
  // fails to decode still sets the name, and the timer then stops.
  if (view_->FileName() == requested_) {
    status = TJwTimer::tsStop;
    return;
  }
  setWindowTitle(tr("Updating..."));
  LoadFile(requested_);
  setWindowTitle(view_->Valid() ? tr("Preview - %1").arg(Text(NamePart(view_->FileName())))
                                : tr("Preview"));
  // This is where a hidden window first appears after a request.
  if (!isVisible()) show();
}

void TfrmImagePreview::LoadFile(const std::string& path) {
  if (path == view_->FileName()) return;
  // The frame is measured once, before the first picture sets a size.
  if (!sizer_.frame_measured) {
    Frame();
    sizer_.frame_measured = true;
  }
  // A file not there (yet) is tried again at the timer's next run.
  if (!path.empty() && !StatPath(path)) return;
  try {
    view_->SetFileName(path);
    if (!view_->Valid()) return;  // the window keeps its size
    const TClientSize picture{view_->PictureWidth(), view_->PictureHeight()};
    // sizer_ works out the client size from the picture and the room left on the screen.
    const TPreviewPlacement placement = sizer_.PictureLoaded(picture, Room());
    if (placement.move_to_corner) move(ScreenArea().topLeft());
    ResizeClient(placement.client);
  } catch (const std::exception&) {
    // After an error the name stays set, but the picture is emptied.
    view_->Clear();
  }
}

void TfrmImagePreview::SetFullSize(bool on) {
  const TClientSize picture{view_->PictureWidth(), view_->PictureHeight()};
  // A size comes back only when the toggle needs the window resized.
  const std::optional<TClientSize> client = sizer_.SetFullSize(on, picture);
  // Full size shows the picture at 100 %; otherwise it is fitted.
  view_->SetScaleToFit(!sizer_.full_size);
  if (client) ResizeClient(*client);
  UpdateMenu();
}

bool TfrmImagePreview::Zoom(bool zoom_in) {
  // The next size is worked out from the current client size; nullopt leaves the window as it is.
  const std::optional<TClientSize> next = sizer_.Zoom(zoom_in, {width(), height()}, Room());
  if (!next) return false;
  // Not the window's own change: the new client size is the user's limit.
  own_size_ = QSize();
  resize(next->width, next->height);
  return true;
}

}  // namespace pictavo
