// The thumbnail generator window on real pictures written by the core's
// encoders.
#include "app/ui/thumbnails_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/picture_view.h"
#include "imaging/codecs/codec.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A picture with soft colour bands.
void MakePicture(const std::string& path, int width, int height, TImageFileType type = iftJpeg) {
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      raster.set(
          x, y,
          {static_cast<uint8_t>(40 + 180 * x / width), static_cast<uint8_t>(90 + 120 * y / height),
           static_cast<uint8_t>((x * 7 + y * 3) % 256)});
    }
  }
  // FolderPart strips the file name, so the folders leading to the picture are forced before the
  // save, which writes into folders such as pics/ or pics/out/ that a fresh temporary directory
  // does not have yet.
  ForceFolders(FolderPart(path));
  SaveImageFile(path, raster, type);
}

// Polls the condition every 10 ms through qWait, which keeps processing events, until it holds or
// the timeout passes. The result is checked once more at the end, so a condition that turns true
// during the last wait still counts as met.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeout_ms) QTest::qWait(10);
  return done();
}

// Screenshots are only taken when PICTAVO_SCREENSHOTS names a folder; the widget is grabbed as it
// is painted now and saved as <folder>/<name>.png.
void Screenshot(QWidget& widget, const char* name) {
  if (const char* folder = std::getenv("PICTAVO_SCREENSHOTS"))
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Questions answered from the script; ProcessEvents runs a hook (what the
// user does while a batch runs).
class THookedUserInterface : public TScriptedUserInterface {
 public:
  // The base handling runs first and the hook second, so a test can act in the middle of a batch,
  // which calls ProcessEvents between pictures. An empty hook is skipped.
  void ProcessEvents() override {
    TScriptedUserInterface::ProcessEvents();
    if (on_events) on_events();
  }
  std::function<void()> on_events;
};

class ThumbnailsWindowTest : public ::testing::Test {
 protected:
  // The ini is written before the store is built so the store reads this file's
  // Application/Version value. The owner widget is the parent for every window a test opens.
  void SetUp() override {
    WriteFile(ini, "[Application]\r\nVersion=3500\r\n");
    store = std::make_unique<TRegOrIni>(ini, dir.file("prog"), dir.file("config"));
    owner = std::make_unique<QWidget>();
  }
  // The window is torn down first because it was built with the store and the owner, so it must
  // not outlive either of them.
  void TearDown() override {
    window.reset();
    owner.reset();
    store.reset();
  }
  // Settings are loaded before Prepare, so an empty folder argument falls back to the stored
  // look-in folder, as the reopen test relies on. The selection is given as full paths.
  TfrmThumbnails& Open(const std::string& folder, const std::vector<std::string>& select = {}) {
    window = std::make_unique<TfrmThumbnails>(store.get(), ui, owner.get());
    window->LoadThumbnailSettings();
    window->Prepare(folder, select);
    window->show();
    return *window;
  }
  template <class T>
  T* Find(const char* name) {
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a value; the
    // missing widget's name goes into the failure message.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void ShowPreviewTab() {
    // Tab 1 is the preview tab; its picture is rendered off the main thread, so the step only ends
    // once nothing is pending.
    Find<QTabWidget>("pgcImages")->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return !window->PreviewPending(); }));
  }
  std::string Pics(const std::string& name = {}) const {
    // An empty name yields the pictures folder itself.
    return name.empty() ? dir.file("pics") : dir.file("pics/" + name);
  }

  // The temporary directory is declared before ini because ini is initialised from it, and members
  // are initialised in declaration order.
  TTempDir dir;
  std::string ini = dir.file("pictavo.ini");
  THookedUserInterface ui;
  std::unique_ptr<TRegOrIni> store;
  std::unique_ptr<QWidget> owner;
  std::unique_ptr<TfrmThumbnails> window;
};

std::string Grouped(int64_t value) {
  // Uses the default locale's digit grouping, as the window's captions do; for example, 12345
  // reads "12,345" in an English locale.
  return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

TEST_F(ThumbnailsWindowTest, CaptionAndImageTagFollowTheShownPane) {
  MakePicture(Pics("Glacier.jpg"), 640, 960);
  MakePicture(Pics("other.png"), 40, 30, iftPng);
  const int64_t size = FileSize(Pics("Glacier.jpg"));
  // A five-digit size keeps the grouped form predictable: one separator, never more.
  ASSERT_GT(size, 10000);
  ASSERT_LE(size, 99999);
  Open(Pics(), {Pics("Glacier.jpg")});

  // The original pane: the picture's size and its bytes, grouped as the
  // locale writes them.
  EXPECT_EQ(window->windowTitle().toStdString(),
            "Thumbnail Generator - Glacier.jpg  (640 x 960 pixels;  " + Grouped(size) + " Bytes)");
  EXPECT_EQ(window->OriginalView()->toolTip().toStdString(),
            "Glacier.jpg:  640 x 960 pixels;  " + Grouped(size) + " Bytes");
  EXPECT_EQ(window->CopyImageTag(),
            "<img src=\"Glacier.jpg\" width=\"640\" height=\"960\" border=\"0\" alt=\"\">");

  Screenshot(*window, "thumbnails_original");

  // The preview pane: the thumbnail's name, size and bytes.
  ShowPreviewTab();
  // 640 x 960 scaled into the default 150-pixel height gives 960·150/960 = 150 high and
  // 640·150/960 = 100 wide.
  ASSERT_TRUE(window->PreviewView()->Valid());
  EXPECT_EQ(window->PreviewView()->PictureWidth(), 100);
  EXPECT_EQ(window->PreviewView()->PictureHeight(), 150);
  const int64_t bytes = window->PreviewBytes();
  ASSERT_GT(bytes, 0);
  ASSERT_LE(bytes, 99999);
  // The expectation groups the preview's byte count only from five digits up and writes smaller
  // counts plain.
  EXPECT_EQ(window->windowTitle().toStdString(),
            "Thumbnail Generator - tn_Glacier.jpg  (100 x 150 pixels;  " +
                (bytes >= 10000 ? Grouped(bytes) : std::to_string(bytes)) + " Bytes)");
  const std::string tag =
      "<img src=\"tn_Glacier.jpg\" width=\"100\" height=\"150\" border=\"0\" alt=\"\">";
  EXPECT_EQ(window->CopyImageTag(), tag);
  // Copying the tag also places it on the system clipboard.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), tag);
  EXPECT_EQ(Find<QStackedWidget>("tbsPreview")->currentWidget(), window->PreviewView());

  // A prefix typed on the preview tab renames what the caption shows.
  QLineEdit* prefix = Find<QLineEdit>("edtPrefix");
  // setText clears the line edit's modified flag, so the flag is raised again and editingFinished
  // emitted by hand to look like a user's edit.
  prefix->setText("sm_");
  prefix->setModified(true);
  emit prefix->editingFinished();
  EXPECT_EQ(window->windowTitle().toStdString().rfind("Thumbnail Generator - sm_Glacier.jpg  (", 0),
            0u)
      << window->windowTitle().toStdString();
  // Gives the renamed preview time to settle before the screenshot.
  QTest::qWait(300);
  Screenshot(*window, "thumbnails_preview");
}

TEST_F(ThumbnailsWindowTest, LosslessStateLocksTheAdjustments) {
  MakePicture(Pics("a.jpg"), 64, 48);
  Open(Pics());
  QComboBox* algorithm = Find<QComboBox>("cmbAlgorithm");
  QComboBox* resize = Find<QComboBox>("cmbResize");
  QSlider* quality = Find<QSlider>("trkQuality");
  QSlider* rotate = Find<QSlider>("trkRotate");
  struct Case {
    int rotation;
    int turned;
  };
  // The rotation before Lossless and the angle expected after it: the angle snaps to a multiple of
  // 90, e.g. 45 to 0, 135 to 180 and -135 to -180.
  for (const Case& c : {Case{45, 0}, Case{135, 180}, Case{-135, -180}, Case{-90, -90}}) {
    SCOPED_TRACE(c.rotation);
    // Each round first undoes the previous one, which ends on "Best fit" and the smart algorithm,
    // so every case starts from an unlocked state.
    resize->setCurrentIndex(2);
    algorithm->setCurrentIndex(0);
    Find<QSlider>("trkBrightness")->setValue(30);
    Find<QSpinBox>("spnContrast")->setValue(-20);  // the spin box moves its slider
    Find<QSlider>("trkSharpness")->setValue(10);
    quality->setValue(55);
    rotate->setValue(c.rotation);
    EXPECT_EQ(Find<QSlider>("trkContrast")->value(), -20);
    EXPECT_EQ(Find<QSpinBox>("spnQuality")->value(), 55);  // the slider moves its spin box

    // Lossless is the last entry in the algorithm list.
    algorithm->setCurrentIndex(algorithm->count() - 1);  // "Lossless"
    EXPECT_EQ(algorithm->currentText(), "Lossless");
    EXPECT_EQ(quality->value(), 100);
    EXPECT_EQ(Find<QSlider>("trkBrightness")->value(), 0);
    EXPECT_EQ(Find<QSlider>("trkContrast")->value(), 0);
    EXPECT_EQ(Find<QSlider>("trkSharpness")->value(), 0);
    EXPECT_EQ(rotate->value(), c.turned);
    EXPECT_EQ(resize->currentText(), "No resize");
    // Every adjustment but rotation is locked; rotation stays usable, but only in quarter turns.
    for (const char* name : {"trkQuality", "spnQuality", "lblQuality", "trkBrightness",
                             "spnBrightness", "trkContrast", "spnSharpness"}) {
      EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Find<QLineEdit>("edtMaxWidth")->isEnabled());
    EXPECT_TRUE(rotate->isEnabled());
    EXPECT_EQ(Find<QSpinBox>("spnRotate")->singleStep(), 90);
    if (c.rotation == 135) {
      Find<QTabWidget>("pgcFiles")->setCurrentIndex(1);
      Screenshot(*window, "thumbnails_lossless");
    }

    // Resizing again is no lossless turn: back to the smart algorithm.
    resize->setCurrentIndex(1);  // "Best fit"
    EXPECT_EQ(algorithm->currentText(), "[ Smart ]");
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>("edtMaxWidth")->isEnabled());
    EXPECT_EQ(Find<QSpinBox>("spnRotate")->singleStep(), 1);
  }
}

// The pictures are written out of order; the batch works through the selected names sorted, as the
// expected status lines show.
TEST_F(ThumbnailsWindowTest, MakeReportsEachPictureAndTheResult) {
  for (const char* name : {"c.jpg", "a.jpg", "b.png", "d.jpg"}) {
    MakePicture(Pics(name), 300, 200, FileExtLower(name) == "png" ? iftPng : iftJpeg);
  }
  Open(Pics());
  QPushButton* make = Find<QPushButton>("btnMake");
  EXPECT_TRUE(Find<QPushButton>("btnMakeAll")->isEnabled());
  // With nothing selected only the make-all button is enabled.
  EXPECT_FALSE(make->isEnabled());

  // Nothing selected.
  window->MakeThumbnails(false);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"No thumbnails created"});
  EXPECT_TRUE(ui.messages.empty());

  window->SelectFiles({"a.jpg", "b.png", "c.jpg"});
  EXPECT_TRUE(make->isEnabled());
  // Earlier statuses are dropped so only this batch's lines are checked.
  ui.statuses.clear();
  QTest::mouseClick(make, Qt::LeftButton);
  std::vector<std::string> processing;
  for (const std::string& s : ui.statuses) {
    if (s.find("Processing") != std::string::npos) processing.push_back(s);
  }
  EXPECT_EQ(processing,
            (std::vector<std::string>{"(1/3) Processing a.jpg...", "(2/3) Processing b.png...",
                                      "(3/3) Processing c.jpg..."}));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"3 thumbnails created"});
  for (const char* made : {"tn_a.jpg", "tn_b.png", "tn_c.jpg"}) EXPECT_TRUE(FileExists(Pics(made)));
  EXPECT_FALSE(FileExists(Pics("tn_d.jpg")));
  EXPECT_EQ(window->TotalCreated(), 3);
  // The list was read again: the thumbnails are listed, the selection kept.
  EXPECT_EQ(window->ListedFiles().size(), 7u);
  EXPECT_EQ(window->SelectedFiles(), (std::vector<std::string>{"a.jpg", "b.png", "c.jpg"}));
  EXPECT_EQ(ui.statuses.back(), "Ready (press F1 for Help)");
}

TEST_F(ThumbnailsWindowTest, StopAndCloseWhileABatchRuns) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) MakePicture(Pics(name), 300, 200);
  Open(Pics());
  Find<QLineEdit>("edtSaveIn")->setText("out");
  bool stopped = false;
  bool visible_after_close = false;
  bool progress_shown = false;
  // The hook acts only while a batch is running; the stopped flag makes it close and stop just
  // once.
  ui.on_events = [&] {
    if (!window->Busy()) return;
    progress_shown = progress_shown || Find<QWidget>("prbBatch")->isVisible();
    // Once the first thumbnail is written: try to close, then stop.
    if (!stopped && FileExists(Pics("out/tn_a.jpg"))) {
      stopped = true;
      // The close request is made while busy so the test can record that the window stays visible.
      window->close();  // refused while busy
      visible_after_close = window->isVisible();
      QTest::mouseClick(Find<QPushButton>("btnStop"), Qt::LeftButton);
    }
  };
  // Returns only after the batch ends; the hook is cleared next so later event processing no
  // longer touches this test's locals.
  window->MakeThumbnails(true);
  ui.on_events = nullptr;
  EXPECT_TRUE(visible_after_close);
  EXPECT_TRUE(progress_shown);
  EXPECT_FALSE(Find<QWidget>("prbBatch")->isVisible());
  // Stopped before the second picture: the first stays and counts.
  EXPECT_TRUE(FileExists(Pics("out/tn_a.jpg")));
  EXPECT_FALSE(FileExists(Pics("out/tn_b.jpg")));
  // The picture finished before the stop counts toward the result.
  EXPECT_EQ(ui.messages, std::vector<std::string>{"1 thumbnail created"});
  window->close();
  EXPECT_FALSE(window->isVisible());
}

// With "Add nothing" the thumbnail of X.bmp gets the name X.jpg, which belongs to another picture,
// so the window asks before replacing it.
TEST_F(ThumbnailsWindowTest, OverwriteQuestionForAnUnrelatedPictureOfTheSameName) {
  MakePicture(Pics("X.bmp"), 320, 240, iftBmp);
  MakePicture(Pics("X.jpg"), 320, 480);
  const std::string original = ReadFile(Pics("X.jpg"));
  Open(Pics(), {Pics("X.bmp")});
  Find<QComboBox>("cmbNewName")->setCurrentIndex(1);  // "Add nothing"
  EXPECT_FALSE(Find<QLineEdit>("edtPrefix")->isEnabled());

  // Scripted answers are taken in order, one per question.
  ui.answers = {TAnswer::No};
  window->MakeThumbnails(false);
  EXPECT_EQ(ui.questions,
            std::vector<std::string>{"Are you sure you want to overwrite the original pictures?"});
  EXPECT_EQ(ReadFile(Pics("X.jpg")), original);
  EXPECT_TRUE(ui.messages.empty());
  // Declining ends the run with neither a result message nor an error.
  EXPECT_TRUE(ui.errors.empty());  // No ends without a result message

  ui.answers = {TAnswer::Yes};
  window->MakeThumbnails(false);
  EXPECT_NE(ReadFile(Pics("X.jpg")), original);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"1 thumbnail created"});
}

TEST_F(ThumbnailsWindowTest, SettingsComeBackAfterCloseAndReopen) {
  MakePicture(Pics("a.png"), 64, 48, iftPng);
  MakePicture(Pics("b.jpg"), 64, 48);
  Open(Pics());
  Find<QLineEdit>("edtMaxWidth")->setText("200");
  Find<QLineEdit>("edtPrefix")->setText("sm_");
  Find<QLineEdit>("edtSaveIn")->setText("small");
  Find<QComboBox>("cmbNewName")->setCurrentIndex(3);
  // Showing PNG files only is why b.jpg is missing from the list.
  Find<QComboBox>("cmbFileType")->setCurrentIndex(4);  // PNG only
  Find<QComboBox>("cmbAlgorithm")->setCurrentIndex(6);
  Find<QSlider>("trkBrightness")->setValue(-25);
  Find<QSlider>("trkRotate")->setValue(30);
  window->SetViewStyle(3);
  window->SetArrangement(-2);
  window->SetSavePngAsJpeg(true);
  window->resize(700, 520);
  QSplitter* splitter = Find<QSplitter>("splExplorer");
  // The size is read back because a splitter may adjust the sizes it is given.
  splitter->setSizes({90, splitter->height() - 90});
  const int tree_height = splitter->sizes().value(0);
  EXPECT_EQ(window->ListedFiles(), std::vector<std::string>{"a.png"});
  window->close();
  window.reset();

  // An empty folder makes the window reopen the stored look-in folder.
  Open("");
  EXPECT_EQ(window->LookInFolder(), Pics());
  EXPECT_EQ(Find<QLineEdit>("edtMaxWidth")->text(), "200");
  // Never set here, so the default comes back.
  EXPECT_EQ(Find<QLineEdit>("edtMaxHeight")->text(), "150");
  EXPECT_EQ(Find<QLineEdit>("edtPrefix")->text(), "sm_");
  EXPECT_EQ(Find<QLineEdit>("edtSaveIn")->text(), "small");
  EXPECT_EQ(Find<QComboBox>("cmbNewName")->currentIndex(), 3);
  EXPECT_EQ(Find<QComboBox>("cmbFileType")->currentIndex(), 4);
  EXPECT_EQ(Find<QComboBox>("cmbAlgorithm")->currentIndex(), 6);
  EXPECT_EQ(Find<QSlider>("trkBrightness")->value(), -25);
  EXPECT_EQ(Find<QSpinBox>("spnBrightness")->value(), -25);
  EXPECT_EQ(Find<QSlider>("trkRotate")->value(), 30);
  // Saving PNG as JPEG returns as the converter's output format.
  EXPECT_EQ(window->Converter().OutputFormat, kOutputJpeg);
  EXPECT_EQ(Find<QStackedWidget>("vclShellList")->currentWidget()->objectName(), "tvwFiles");
  EXPECT_EQ(window->ListedFiles(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(window->size(), QSize(700, 520));
  EXPECT_EQ(Find<QSplitter>("splExplorer")->sizes().value(0), tree_height);
  // Flushing writes the stored values to the ini so the raw keys can be checked.
  store->Flush(ui);
  const std::string text = ReadFile(ini);
  EXPECT_NE(text.find("FilesViewStyle=3"), std::string::npos) << text;
  EXPECT_NE(text.find("FilesArrangeIcons=-2"), std::string::npos) << text;
}

TEST_F(ThumbnailsWindowTest, FileListArrangesAndDeletesToTheTrash) {
  // The list shows names; what the files hold plays no part.
  WriteFile(Pics("small.jpg"), std::string(10, 'j'));
  WriteFile(Pics("big.png"), std::string(3000, 'p'));
  WriteFile(Pics("mid.bmp"), std::string(500, 'b'));
  WriteFile(Pics("anim.gif"), "GIF89a");
  WriteFile(Pics("notes.txt"), "text");
  Open(Pics());
  struct Case {
    int arrangement;
    std::vector<std::string> order;
  };
  // 1 and -1 order by name, up and down; 2 orders by size; 3 orders by extension, bmp before jpg
  // before png.
  const Case cases[] = {
      {1, {"big.png", "mid.bmp", "small.jpg"}},
      {-1, {"small.jpg", "mid.bmp", "big.png"}},
      {2, {"small.jpg", "mid.bmp", "big.png"}},  // by size
      {3, {"mid.bmp", "small.jpg", "big.png"}},  // by type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrangement);
    window->SetArrangement(c.arrangement);
    EXPECT_EQ(window->ListedFiles(), c.order);
  }

  const std::string data_home = dir.file("data");
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  window->SetArrangement(1);
  window->SelectFiles({"mid.bmp"});
  // The first delete is declined and leaves the file; the second is accepted.
  ui.answers = {TAnswer::No, TAnswer::Yes};
  window->DeleteSelectedFiles();
  EXPECT_TRUE(FileExists(Pics("mid.bmp")));
  window->DeleteSelectedFiles();
  if (old) {
    setenv("XDG_DATA_HOME", old->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(ui.questions.back(), "Are you sure you want to move \"mid.bmp\" to the trash?");
  EXPECT_FALSE(FileExists(Pics("mid.bmp")));
  EXPECT_TRUE(FileExists(data_home + "/Trash/files/mid.bmp"));
  EXPECT_TRUE(FileExists(data_home + "/Trash/info/mid.bmp.trashinfo"));
  // The moved file drops out of the list.
  EXPECT_EQ(window->ListedFiles(), (std::vector<std::string>{"big.png", "small.jpg"}));

  window->SelectFiles({"small.jpg"});
  window->ShowFileProperties();
  // File properties are reported through a message holding one "Name:" line among others.
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_NE(ui.messages.back().find("Name: small.jpg\n"), std::string::npos) << ui.messages.back();
}

TEST_F(ThumbnailsWindowTest, LargePhotoPreviewKeepsTheWindowResponsive) {
  // A 24-megapixel photo: the preview is rendered on a worker, so asking
  // for it returns at once; moving on to another picture drops it.
  MakePicture(Pics("big.jpg"), 6000, 4000);
  MakePicture(Pics("small.png"), 90, 60, iftPng);
  Open(Pics(), {Pics("big.jpg")});
  QTabWidget* tabs = Find<QTabWidget>("pgcImages");
  int finished = 0;
  // Counts every finished preview, to prove that the dropped one never reports.
  QObject::connect(window.get(), &TfrmThumbnails::PreviewFinished, [&] { ++finished; });
  QElapsedTimer clock;
  clock.start();
  tabs->setCurrentIndex(1);
  // Only the time taken to ask for the preview is measured, not its rendering.
  const qint64 asked = clock.elapsed();
  EXPECT_TRUE(window->PreviewPending());
  // Switching pictures while the large preview is pending drops it.
  window->ShowOriginal(Pics("small.png"));
  ASSERT_TRUE(WaitFor([&] { return !window->PreviewPending(); }, 30000));
  // Gives a late signal from the dropped job a chance to arrive before the count is checked.
  QTest::qWait(50);
  EXPECT_LT(asked, 1000);
  EXPECT_EQ(finished, 1);  // only the picture shown now
  EXPECT_EQ(window->PreviewView()->PictureWidth(), 90);
  EXPECT_EQ(window->PreviewView()->PictureHeight(), 60);
  EXPECT_EQ(FileExtLower(window->PreviewView()->FileName()), "png");
  EXPECT_EQ(
      window->windowTitle().toStdString().rfind("Thumbnail Generator - tn_small.png  (90 x 60", 0),
      0u)
      << window->windowTitle().toStdString();
  Screenshot(*window, "thumbnails_large");
}

}  // namespace
}  // namespace pictavo::test
