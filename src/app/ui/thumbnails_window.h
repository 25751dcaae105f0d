#pragma once
// The thumbnail generator "Thumbnail Generator": a modal window that converts
// a batch of pictures of one folder. The left side browses to the folder and
// picks files ("&Files") and sets size, naming and adjustments
// ("&Settings"); the right side shows the picked picture and a live preview
// of the thumbnail the settings make. The preview is rendered on a worker
// thread from a reduced decode, and a newer request drops older ones, so the
// window stays responsive on large photos. Its settings live in section
// "Thumbnails" of the settings store.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/thumbnail_settings.h"
#include "app/ui/delay_timer.h"
#include "imaging/image_conv.h"

class QAction;
class QComboBox;
class QFileSystemModel;
class QGridLayout;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class QTreeView;

namespace pictavo {

class TJwImageEnView;
class TRegOrIni;
class TUserInterface;

class TfrmThumbnails : public QDialog {
  Q_OBJECT
 public:
  // store may be null (nothing is read or written then). owner: the window
  // the dialog belongs to.
  TfrmThumbnails(TRegOrIni* store, TUserInterface& ui, QWidget* owner);
  ~TfrmThumbnails() override;

  // Reads section "Thumbnails" (placement, views, conversion settings).
  void LoadThumbnailSettings();
  // Fills the controls for a folder (empty: the stored look-in folder) and
  // selects the named files of it; from then on control changes render the
  // preview.
  void Prepare(const std::string& folder, const std::vector<std::string>& select_files = {});
  // Prepare, then shows the dialog modally; true when thumbnails were made.
  bool Execute(const std::string& folder, const std::vector<std::string>& select_files = {});

  // ---- the window's commands
  void MakeThumbnails(bool all);
  // Stops a running batch before its next picture.
  void StopBatch() { stop_requested_ = true; }
  // "&Copy Image Tag": the text put on the clipboard ("" when nothing is shown).
  std::string CopyImageTag();
  void SetSavePngAsJpeg(bool on);
  void SetLosslessState(bool on);
  void SetViewStyle(int style);          // 0 large icons, 1 small icons, 2 list, 3 details
  void SetArrangement(int arrangement);  // 1 name, 2 size, 3 type, 4 date; negative descending
  void RefreshFileList();
  void DeleteSelectedFiles();
  void ShowFileProperties();
  void ShowOriginal(const std::string& file);
  void UpdateTitle();
  std::string PreviewDestinationName();

  // ---- state
  bool Busy() const { return busy_; }
  int TotalCreated() const { return total_created_; }
  const std::string& LookInFolder() const { return look_in_; }
  // The names listed in the file list, in their order.
  std::vector<std::string> ListedFiles() const;
  std::vector<std::string> SelectedFiles() const;
  void SelectFiles(const std::vector<std::string>& names);
  // True while a preview is being rendered or waits for its delay.
  bool PreviewPending() const;
  int64_t ShownSize() const { return shown_size_; }
  int64_t PreviewBytes() const { return preview_bytes_; }
  TJwImageConv& Converter() { return conv_; }
  TJwTimer& DelayTimer() { return timer_; }
  TJwImageEnView* OriginalView() const { return original_; }
  TJwImageEnView* PreviewView() const { return preview_; }

 signals:
  // A rendered preview was put into the preview pane (or failed).
  void PreviewFinished();

 public slots:
  void done(int result) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TTrack {
    QLabel* caption = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QLabel* low = nullptr;
    QLabel* high = nullptr;
    int reset = 0;
    bool degrees = false;
  };

  QWidget* BuildFilesTab();
  QWidget* BuildSettingsTab();
  QWidget* BuildImagesSide();
  void BuildMenus();
  TTrack AddTrack(QWidget* page, QGridLayout* grid, int row, const char* name,
                  const QString& caption, const QString& hint, const QString& spin_hint, int min,
                  int max, int start, int page_step, int tick, const QString& low,
                  const QString& high, bool degrees = false);

  void FillControls();
  void ReadControls(bool render, bool force);
  void CopyControls();
  void RenderThumbnailPreview();
  void PreviewReady(uint64_t generation, const QString& file, int64_t bytes, const QString& error);
  // Reads the folder again; the named files stay selected.
  void FillFileList(const std::vector<std::string>& keep = {});
  void SetLookIn(const std::string& folder);
  void ReportSelectedFile();
  std::string CurrentFile() const;
  void UpdateButtons();
  void SaveThumbnailSettings();
  void RestorePlacement(const TThumbnailWindowSettings& w);
  bool PreviewTabShown() const;
  void SliderMoved(TTrack& track, int value);
  void ResetTrack(QSlider* slider);
  void RoundRotation();
  void BrowseSaveIn();
  void RightTabChanged(int index);

  TRegOrIni* store_;
  TUserInterface& ui_;
  TJwImageConv conv_;
  TJwTimer timer_;
  QString title_base_;

  // state
  std::string look_in_;
  int filter_index_ = 0;
  int view_style_ = 2;
  int arrangement_ = 1;
  bool live_ = false;
  bool busy_ = false;
  bool spin_sync_ = true;
  bool file_selected_once_ = false;
  bool preview_out_of_date_ = false;
  std::string rendered_file_;
  int64_t shown_size_ = 0;
  int64_t shown_mtime_ = 0;
  int64_t preview_bytes_ = -1;
  int total_created_ = 0;
  bool stop_requested_ = false;
  bool filling_list_ = false;
  int splitter_pos_ = 0;  // the stored tree height, applied when first shown
  bool splitter_placed_ = false;

  // preview rendering
  QThreadPool pool_;
  uint64_t generation_ = 0;
  uint64_t finished_generation_ = 0;
  QTemporaryDir temp_;
  QString preview_file_;

  // widgets
  QTabWidget* left_tabs_ = nullptr;
  QTabWidget* right_tabs_ = nullptr;
  QComboBox* file_type_ = nullptr;
  QFileSystemModel* tree_model_ = nullptr;
  QTreeView* tree_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QStandardItemModel* files_model_ = nullptr;
  QItemSelectionModel* files_selection_ = nullptr;
  QListView* file_list_ = nullptr;
  QTreeView* file_details_ = nullptr;
  QStackedWidget* file_views_ = nullptr;
  QTimer* report_timer_ = nullptr;
  QTimer* tree_scroll_ = nullptr;
  QElapsedTimer tree_follow_;  // running while the tree follows the look-in folder
  QLineEdit* save_in_ = nullptr;
  QLineEdit* max_width_ = nullptr;
  QLineEdit* max_height_ = nullptr;
  QComboBox* resize_ = nullptr;
  QComboBox* algorithm_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QComboBox* new_name_ = nullptr;
  TTrack quality_, brightness_, contrast_, sharpness_, rotate_;
  TJwImageEnView* original_ = nullptr;
  TJwImageEnView* preview_ = nullptr;
  QStackedWidget* preview_stack_ = nullptr;
  QLabel* no_image_ = nullptr;
  QPushButton* make_all_ = nullptr;
  QPushButton* make_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* stop_ = nullptr;
  QProgressBar* progress_ = nullptr;
  // menus
  QAction* fit_in_window_ = nullptr;
  QAction* copy_tag_original_ = nullptr;
  QAction* copy_tag_preview_ = nullptr;
  QAction* save_png_as_jpeg_ = nullptr;
  QAction* view_actions_[4] = {};
  QAction* arrange_actions_[4] = {};
  QAction* delete_ = nullptr;
  QAction* properties_ = nullptr;
  QMenu* track_menu_ = nullptr;
  QPointer<QSlider> track_menu_slider_;
};

}  // namespace pictavo
