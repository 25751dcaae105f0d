#pragma once
// The picture preview window "Preview": a small window that stays on top and
// shows the picture chosen in the picture list, sized to the picture within a
// size limit that the user sets by resizing or zooming the window. It follows
// the grid's current row while it is open; quick changes of the row load only
// the last picture. Closing it only hides it and stores its settings.
#include <QAction>
#include <QMenu>
#include <QWidget>
#include <string>

#include "app/preview_size.h"
#include "app/ui/delay_timer.h"
#include "app/ui/picture_view.h"

namespace pictavo {

class TRegOrIni;
class TUserInterface;

class TfrmImagePreview : public QWidget {
  Q_OBJECT
 public:
  // Restores the window's settings from section "ImagePreview" of store.
  // owner: the window it belongs to (it stays above it; its position is the
  // fallback for a stored position off every screen).
  TfrmImagePreview(TRegOrIni& store, TUserInterface& ui, QWidget* owner = nullptr);

  // "&Preview" of a picture: requests it, and brings the window up even when
  // it already holds that picture but was closed.
  void ShowPicture(const std::string& path);
  // A request: the first picture loads at once; while a picture is shown, a
  // quick succession of requests loads only the last one, a moment later.
  void RequestPicture(const std::string& path);
  // The grid's current row changed (path: the single selected row's full
  // path, or empty). While the window is open a picture it shows is
  // requested and anything else empties it.
  void FollowGrid(const std::string& path);
  // Empties the view; the window stays as it is.
  void ClearPicture();
  bool IsShowing() const { return isVisible(); }

  // The popup menu's commands; a refused zoom step returns false.
  bool ZoomIn() { return Zoom(true); }
  bool ZoomOut() { return Zoom(false); }
  void SetFullSize(bool on);
  bool FullSize() const { return sizer_.full_size; }
  TClientSize SizeLimit() const { return sizer_.limit; }

  // Writes section "ImagePreview" (also done when the window is closed).
  void SaveSettings();

  TJwImageEnView* View() const { return view_; }
  TJwTimer& Timer() { return timer_; }
  const std::string& RequestedFile() const { return requested_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenu();
  void RestoreSettings(QWidget* owner);
  void OnTimer(int& status);
  void LoadFile(const std::string& path);
  bool Zoom(bool zoom_in);
  // Gives the client area this size as the window's own change.
  void ResizeClient(TClientSize client);
  // The window frame (outer size minus client size) as far as it is known.
  QSize Frame();
  // The largest client area that fits on the window's screen.
  TClientSize Room();
  QRect ScreenArea() const;
  void UpdateMinimumSize();
  void UpdateMenu();

  TRegOrIni& store_;
  TUserInterface& ui_;
  TJwImageEnView* view_ = nullptr;
  TJwTimer timer_;
  QMenu* menu_ = nullptr;
  QAction* full_size_ = nullptr;
  QAction* zoom_in_ = nullptr;
  QAction* zoom_out_ = nullptr;
  QAction* reload_ = nullptr;
  TPreviewSizer sizer_;
  std::string requested_;
  QSize frame_{0, 0};
  bool resizing_ = false;
  QSize own_size_;  // the client size the window last gave itself
};

}  // namespace pictavo
