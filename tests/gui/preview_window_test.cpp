#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/delay_timer.h"
#include "app/ui/picture_view.h"
#include "app/ui/preview_window.h"
#include "imaging/codecs/codec.h"
#include "imaging/fit_image_size.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// A picture with soft colour bands, written by the core's encoders.
void MakePicture(const std::string& path, int width, int height, TImageFileType type = iftJpeg) {
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      raster.set(
          x, y,
          {static_cast<uint8_t>(40 + 180 * x / width), static_cast<uint8_t>(90 + 120 * y / height),
           static_cast<uint8_t>(200 - 150 * x / width)});
    }
  }
  ForceFolders(FolderPart(path));
  SaveImageFile(path, raster, type);
}

// Waits until done() holds, at most timeout_ms.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 3000) {
  for (int waited = 0; !done() && waited < timeout_ms; waited += 20) QTest::qWait(20);
  return done();
}

QSize Client(const TfrmImagePreview& w) {
  return w.size();
}

// Saves what the window shows when PICTAVO_SCREENSHOTS names a folder.
void Screenshot(QWidget& widget, const char* name) {
  if (const char* folder = std::getenv("PICTAVO_SCREENSHOTS"))
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(ini, "[Application]\r\nVersion=3500\r\n");
    MakePicture(big, 3000, 2000);
  }
  void TearDown() override {
    window.reset();
    store.reset();
  }
  TfrmImagePreview& Open(QWidget* owner = nullptr) {
    if (!store) store = std::make_unique<TRegOrIni>(ini, dir.file("prog"), dir.file("config"));
    window = std::make_unique<TfrmImagePreview>(*store, ui, owner);
    return *window;
  }
  QAction* Action(const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  }
  // Every file the window's view tried to load, in order.
  void RecordLoads() {
    loads.clear();
    QObject::connect(window->View(), &TJwImageEnView::Loaded, window.get(),
                     [this](const QString& name, bool) { loads.push_back(name.toStdString()); });
  }

  TTempDir dir;
  std::string ini = dir.file("prog/pictavo.ini");
  std::string big = dir.file("pics/big.jpg");
  TScriptedUserInterface ui;
  std::unique_ptr<TRegOrIni> store;
  std::unique_ptr<TfrmImagePreview> window;
  std::vector<std::string> loads;
};

// The window sizes itself to the picture within the limit; a zoom step
// becomes the limit and is kept across a restart.
TEST_F(PreviewWindowTest, ZoomedLimitIsKeptAcrossARestart) {
  TfrmImagePreview& w = Open();
  EXPECT_EQ(w.windowTitle(), "Preview");
  EXPECT_FALSE(w.IsShowing());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

  w.ShowPicture(big);  // the first picture loads at once
  EXPECT_TRUE(w.IsShowing());
  EXPECT_EQ(w.windowTitle(), "Preview - big.jpg");
  EXPECT_EQ(Client(w), QSize(150, 100));
  EXPECT_EQ(w.View()->PictureWidth(), 3000);
  EXPECT_EQ(w.View()->ShownSize(), QSize(150, 100));
  Screenshot(w, "preview_150x100");

  Action("smnZoomIn")->trigger();
  EXPECT_EQ(Client(w), QSize(195, 130));
  EXPECT_EQ(w.SizeLimit(), TClientSize({195, 130}));
  EXPECT_EQ(w.View()->ShownSize(), QSize(195, 130));
  Screenshot(w, "preview_195x130");
  w.close();
  EXPECT_FALSE(w.IsShowing());

  window.reset();
  TfrmImagePreview& again = Open();
  again.ShowPicture(big);
  EXPECT_EQ(Client(again), QSize(195, 130));
  // A portrait picture fits the same limit.
  const std::string tall = dir.file("pics/tall.png");
  MakePicture(tall, 400, 300, iftPng);
  again.ShowPicture(tall);
  ASSERT_TRUE(WaitFor([&] { return again.View()->FileName() == tall; }));
  EXPECT_EQ(Client(again), QSize(173, 130));
  EXPECT_EQ(again.windowTitle(), "Preview - tall.png");
  again.close();
  window.reset();
  store.reset();
  const std::string text = ReadFile(ini);
  EXPECT_NE(text.find("[ImagePreview]"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxWidth=195"), std::string::npos) << text;
  EXPECT_NE(text.find("MaxHeight=130"), std::string::npos) << text;
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// A sample photograph (a name with blanks) in the window and its menu.
TEST_F(PreviewWindowTest, ShowsASamplePhotograph) {
  const std::string samples = std::string(PICTAVO_SOURCE_DIR) + "/data/Samples/";
  TfrmImagePreview& w = Open();
  w.ShowPicture(samples + "Lighthouse at dusk.jpg");
  ASSERT_TRUE(w.View()->Valid());
  EXPECT_EQ(w.windowTitle(), "Preview - Lighthouse at dusk.jpg");
  TClientSize fitted{w.View()->PictureWidth(), w.View()->PictureHeight()};
  FitImageSize(fitted.width, fitted.height, scReduce, 150, 150);
  EXPECT_EQ(Client(w), QSize(fitted.width, fitted.height));
  EXPECT_EQ(w.View()->ShownSize(), Client(w));
  Screenshot(w, "preview_sample");
  auto* menu = w.findChild<QMenu*>(QStringLiteral("pmnImagePreview"));
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  EXPECT_EQ(items, QStringList({"&Full Size", "Zoom &In", "Zoom &Out", "", "&Reload"}));
  menu->popup(w.mapToGlobal(QPoint(10, 10)));
  Screenshot(*menu, "preview_menu");
  menu->hide();
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// The view's reports for files it cannot show, and what it accepts.
TEST_F(PreviewWindowTest, ViewReportsFilesItCannotShow) {
  const std::string pics = dir.file("pics");
  MakePicture(pics + "/dot.png", 1, 1, iftPng);
  MakePicture(pics + "/small.bmp", 40, 30, iftBmp);
  MakePicture(pics + "/real.png", 64, 48, iftPng);
  WriteFile(pics + "/anim.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  WriteFile(pics + "/notes.txt", "not a picture");
  WriteFile(pics + "/clip.wmf", "\xD7\xCD\xC6\x9A junk");
  WriteFile(pics + "/bad.jpg", "\xFF\xD8\xFF\xE0 this is not really a JPEG at all");
  const std::string png = ReadFile(pics + "/real.png");
  WriteFile(pics + "/half.png", png.substr(0, png.size() / 2));
  WriteFile(pics + "/wrong.jpg", png);  // a PNG named like a JPEG still shows
  WriteFile(pics + "/empty.jpg", "");

  const struct {
    const char* name;
    const char* report;  // nullptr: shown without a report
    int width, height;
  } cases[] = {
      {"gone.jpg", "gone.jpg: file not found", 0, 0},
      {"anim.gif", "anim.gif: file format not supported", 0, 0},
      {"notes.txt", "notes.txt: file format not supported", 0, 0},
      {"clip.wmf", "clip.wmf: file format not supported", 0, 0},
      {"bad.jpg", "bad.jpg: file corrupted or format not supported", 0, 0},
      {"half.png", "half.png: file corrupted or format not supported", 0, 0},
      {"empty.jpg", "empty.jpg: file corrupted or format not supported", 0, 0},
      {"dot.png", nullptr, 1, 1},
      {"small.bmp", nullptr, 40, 30},
      {"wrong.jpg", nullptr, 64, 48},
  };
  TJwImageEnView view(&ui);
  view.resize(200, 150);
  for (const auto& c : cases) {
    view.SetFileName(pics + "/small.bmp");  // something valid first
    ui.errors.clear();
    view.SetFileName(pics + "/" + c.name);
    if (c.report) {
      EXPECT_EQ(ui.errors, std::vector<std::string>{c.report}) << c.name;
      EXPECT_FALSE(view.Valid()) << c.name;
      EXPECT_TRUE(view.Image().isNull()) << c.name;
    } else {
      EXPECT_TRUE(ui.errors.empty()) << c.name << ": " << ui.errors.front();
      EXPECT_TRUE(view.Valid()) << c.name;
    }
    EXPECT_EQ(view.PictureWidth(), c.width) << c.name;
    EXPECT_EQ(view.PictureHeight(), c.height) << c.name;
    // The same name again is not loaded (nor reported) again.
    view.SetFileName(pics + "/" + c.name);
    EXPECT_EQ(ui.errors.size(), c.report ? 1u : 0u) << c.name;
  }

  // Reload reads the file again; an empty name empties the view.
  view.SetFileName(pics + "/small.bmp");
  MakePicture(pics + "/small.bmp", 50, 20, iftBmp);
  EXPECT_TRUE(view.Reload());
  EXPECT_EQ(view.PictureWidth(), 50);
  view.SetFileName("");
  EXPECT_FALSE(view.Valid());
  EXPECT_FALSE(view.Reload());

  // With an error handler nothing reaches the error box.
  std::vector<std::string> handled;
  view.OnError = [&](const std::string& message, bool&) { handled.push_back(message); };
  ui.errors.clear();
  view.SetFileName(pics + "/gone.jpg");
  EXPECT_EQ(handled, std::vector<std::string>{"gone.jpg: file not found"});
  EXPECT_TRUE(ui.errors.empty());
}

// A damaged file in the preview window: one report, an empty view, the plain
// caption; the next picture shows normally.
TEST_F(PreviewWindowTest, DamagedFileShowsTheMessageAndAnEmptyView) {
  const std::string bad = dir.file("pics/damaged.jpg");
  const std::string good = ReadFile(big);
  WriteFile(bad, good.substr(0, 600));
  TfrmImagePreview& w = Open();
  w.ShowPicture(bad);
  EXPECT_EQ(ui.errors,
            std::vector<std::string>{"damaged.jpg: file corrupted or format not supported"});
  EXPECT_TRUE(w.IsShowing());
  EXPECT_EQ(w.windowTitle(), "Preview");
  EXPECT_FALSE(w.View()->Valid());
  QTest::qWait(500);  // the timer does not try the damaged file again
  EXPECT_EQ(ui.errors.size(), 1u);

  w.ShowPicture(big);  // no valid picture shown: loads at once
  EXPECT_EQ(w.windowTitle(), "Preview - big.jpg");
  EXPECT_EQ(Client(w), QSize(150, 100));
}

// While a picture is shown, quick requests load only the last one; a request
// for the picture shown loads nothing; names differing in case are two files.
TEST_F(PreviewWindowTest, QuickRequestsLoadOnlyTheLastPicture) {
  const std::string pics = dir.file("pics");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    MakePicture(pics + "/" + name, 60, 40);
  MakePicture(pics + "/D.jpg", 400, 600);
  TfrmImagePreview& w = Open();
  RecordLoads();
  w.ShowPicture(pics + "/a.jpg");
  EXPECT_EQ(loads, std::vector<std::string>{pics + "/a.jpg"});

  for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) w.FollowGrid(pics + "/" + name);
  EXPECT_EQ(loads.size(), 1u);  // waiting for the delay after the last
  ASSERT_TRUE(WaitFor([&] { return w.View()->FileName() == pics + "/d.jpg"; }));
  EXPECT_EQ(loads, (std::vector<std::string>{pics + "/a.jpg", pics + "/d.jpg"}));
  EXPECT_EQ(w.windowTitle(), "Preview - d.jpg");

  w.FollowGrid(pics + "/d.jpg");
  QTest::qWait(450);
  EXPECT_EQ(loads.size(), 2u);
  EXPECT_FALSE(w.Timer().Pending());

  w.FollowGrid(pics + "/D.jpg");
  ASSERT_TRUE(WaitFor([&] { return w.View()->FileName() == pics + "/D.jpg"; }));
  EXPECT_EQ(w.View()->PictureWidth(), 400);
  EXPECT_EQ(Client(w), QSize(100, 150));
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// A requested file that is not there yet is tried again until it appears;
// closing the window ends the tries (it does not come back by itself).
TEST_F(PreviewWindowTest, MissingFileIsTriedUntilItExists) {
  const std::string pics = dir.file("pics");
  MakePicture(pics + "/a.jpg", 300, 200);
  TfrmImagePreview& w = Open();
  w.ShowPicture(pics + "/a.jpg");
  w.FollowGrid(pics + "/late.jpg");
  QTest::qWait(800);
  EXPECT_EQ(w.View()->FileName(), pics + "/a.jpg");  // the view keeps what it showed
  EXPECT_EQ(w.windowTitle(), "Preview - a.jpg");
  EXPECT_TRUE(w.Timer().Enabled());
  MakePicture(pics + "/late.jpg", 200, 300);
  ASSERT_TRUE(WaitFor([&] { return w.View()->FileName() == pics + "/late.jpg"; }));
  EXPECT_EQ(w.windowTitle(), "Preview - late.jpg");
  EXPECT_EQ(Client(w), QSize(100, 150));

  w.FollowGrid(pics + "/later.jpg");
  w.close();
  MakePicture(pics + "/later.jpg", 200, 300);
  QTest::qWait(800);
  EXPECT_FALSE(w.IsShowing());
  EXPECT_EQ(w.View()->FileName(), pics + "/late.jpg");
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// The grid's row changes reach only an open window; rows it does not show
// empty it. A closed window comes back for "&Preview" of the same picture.
TEST_F(PreviewWindowTest, FollowsTheGridWhileOpen) {
  const std::string pics = dir.file("pics");
  MakePicture(pics + "/a.jpg", 60, 40);
  MakePicture(pics + "/b.png", 60, 40, iftPng);
  WriteFile(pics + "/anim.gif", "GIF89a");
  TfrmImagePreview& w = Open();
  RecordLoads();
  w.FollowGrid(pics + "/a.jpg");
  QTest::qWait(450);
  EXPECT_TRUE(loads.empty());
  EXPECT_FALSE(w.IsShowing());

  w.ShowPicture(pics + "/a.jpg");
  ASSERT_TRUE(w.IsShowing());
  const struct {
    std::string row;
    std::string shown;  // the view's file afterwards
  } steps[] = {
      {pics + "/anim.gif", ""},  // not a picture the window shows: emptied
      {pics + "/b.png", pics + "/b.png"},
      {"", ""},  // no row or several rows
      {pics + "/a.jpg", pics + "/a.jpg"},
  };
  for (const auto& s : steps) {
    w.FollowGrid(s.row);
    ASSERT_TRUE(WaitFor([&] { return w.View()->FileName() == s.shown; })) << s.row;
    EXPECT_EQ(w.View()->Valid(), !s.shown.empty()) << s.row;
    QTest::qWait(400);
    EXPECT_EQ(w.View()->FileName(), s.shown) << s.row;  // no pending request refills it
  }
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();

  w.close();
  w.ShowPicture(pics + "/a.jpg");
  EXPECT_TRUE(w.IsShowing());
}

// Full size, zoom refusals, double-clicks, and a resize by the user.
TEST_F(PreviewWindowTest, FullSizeZoomAndUserResize) {
  TfrmImagePreview& w = Open();
  w.ShowPicture(big);
  ASSERT_EQ(Client(w), QSize(150, 100));
  QAction* full = Action("smnFullSize");
  QAction* zoom_in = Action("smnZoomIn");
  ASSERT_TRUE(full && zoom_in && Action("smnZoomOut") && Action("smnReload"));

  full->trigger();
  EXPECT_TRUE(w.FullSize());
  EXPECT_TRUE(full->isChecked());
  EXPECT_FALSE(zoom_in->isEnabled());
  EXPECT_FALSE(Action("smnZoomOut")->isEnabled());
  EXPECT_FALSE(w.View()->ScaleToFit());
  EXPECT_EQ(Client(w), QSize(3000, 2000));
  EXPECT_EQ(w.View()->ShownSize(), QSize(3000, 2000));

  full->trigger();
  EXPECT_FALSE(w.FullSize());
  EXPECT_TRUE(zoom_in->isEnabled());
  EXPECT_EQ(Client(w), QSize(150, 100));
  EXPECT_EQ(w.SizeLimit(), TClientSize({150, 150}));  // the window's own changes teach nothing

  // A picture larger than the screen at full size: shrunk to the screen, in its corner.
  full->trigger();
  const std::string other = dir.file("pics/other.jpg");
  MakePicture(other, 2400, 1800);
  w.move(200, 150);
  w.ShowPicture(other);
  ASSERT_TRUE(WaitFor([&] { return w.View()->FileName() == other; }));
  const QRect screen = w.screen()->availableGeometry();
  EXPECT_EQ(w.pos(), screen.topLeft());
  EXPECT_LE(w.width(), screen.width());
  EXPECT_LE(w.height(), screen.height());
  EXPECT_EQ(w.width() * 1800, w.height() * 2400);
  full->trigger();

  // The user's resize becomes the limit; double-clicks zoom (Shift: out).
  w.resize(300, 240);
  EXPECT_EQ(w.SizeLimit(), TClientSize({300, 240}));
  QTest::mouseDClick(w.View()->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
  EXPECT_EQ(Client(w), QSize(231, 185));
  EXPECT_EQ(w.SizeLimit(), TClientSize({231, 185}));
  QTest::mouseDClick(w.View()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(Client(w), QSize(300, 240));  // 240.5 goes to the even side
  // Zoom in stops at the screen.
  while (w.ZoomIn()) {
  }
  EXPECT_LE(w.width(), screen.width());
  EXPECT_LE(w.height(), screen.height());
  const QSize before = Client(w);
  EXPECT_FALSE(w.ZoomIn());
  EXPECT_EQ(Client(w), before);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// Settings are restored at creation: a position off every screen returns to
// the owner's, full size comes back on.
TEST_F(PreviewWindowTest, StoredSettingsAreRestored) {
  WriteFile(ini,
            "[Application]\r\nVersion=3500\r\n[ImagePreview]\r\nMonitorCount=1\r\nTop=50\r\n"
            "Left=-2000\r\nShowFullSize=1\r\nMaxHeight=200\r\nMaxWidth=240\r\n");
  QWidget owner;
  owner.move(40, 30);
  TfrmImagePreview& w = Open(&owner);
  EXPECT_EQ(w.pos(), QPoint(40, 50));
  EXPECT_TRUE(w.FullSize());
  EXPECT_TRUE(Action("smnFullSize")->isChecked());
  EXPECT_FALSE(Action("smnZoomIn")->isEnabled());
  EXPECT_EQ(w.SizeLimit(), TClientSize({240, 200}));
  Action("smnFullSize")->trigger();
  w.ShowPicture(big);
  EXPECT_EQ(Client(w), QSize(240, 160));

  w.move(70, 60);
  w.close();
  window.reset();
  store.reset();
  const std::string text = ReadFile(ini);
  for (const char* line : {"Top=60", "Left=70", "ShowFullSize=0", "MaxWidth=240", "MaxHeight=200"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The picture view scrolls a picture larger than itself, by dragging too,
// and shrinks it to fit when asked.
TEST_F(PreviewWindowTest, ViewScrollsAndFits) {
  TJwImageEnView view(&ui);
  view.resize(300, 200);
  view.show();
  view.SetFileName(big);
  ASSERT_TRUE(view.Valid());
  QScrollBar* h = view.horizontalScrollBar();
  QScrollBar* v = view.verticalScrollBar();
  EXPECT_EQ(view.ShownSize(), QSize(3000, 2000));
  EXPECT_GT(h->maximum(), 2600);
  EXPECT_GT(v->maximum(), 1700);

  QWidget* area = view.viewport();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(area, QPoint(40, 70));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(40, 70));
  EXPECT_EQ(h->value(), 60);
  EXPECT_EQ(v->value(), 30);

  view.SetScaleToFit(true);
  EXPECT_EQ(view.ShownSize(), QSize(300, 200));
  EXPECT_EQ(h->maximum(), 0);
  view.resize(150, 150);
  EXPECT_EQ(view.ShownSize(), QSize(150, 100));
  view.SetScaleToFit(false);
  EXPECT_EQ(view.ShownSize(), QSize(3000, 2000));
  EXPECT_EQ(view.PictureWidth(), 3000);
  view.Clear();
  EXPECT_EQ(view.PictureWidth(), 0);
  EXPECT_FALSE(view.Valid());
}

// The delay timer runs its handler once the delay has passed since the last
// request, at once when asked, and follows the handler's status.
TEST(DelayTimer, RunsOnceTheDelayHasPassedSinceTheLastRequest) {
  TJwTimer timer;
  EXPECT_EQ(timer.Delay, 320);
  EXPECT_EQ(timer.Interval(), 80);
  EXPECT_FALSE(timer.Enabled());
  timer.Delay = 400;
  timer.StopAfterDelay = true;
  int runs = 0;
  int next_status = TJwTimer::tsDefault;
  timer.OnDelayOver = [&](int& status) {
    ++runs;
    status = next_status;
  };

  for (int i = 0; i < 3; ++i) {
    timer.Start(false);
    QTest::qWait(50);
  }
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(WaitFor([&] { return runs > 0; }, 2000));
  QTest::qWait(600);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer.Enabled());

  // Immediate: the handler runs inside Start.
  timer.Start(true);
  EXPECT_EQ(runs, 2);
  // Run again at the next tick, then stop.
  next_status = TJwTimer::tsRunAgain;
  timer.Start(true);
  EXPECT_EQ(runs, 3);
  next_status = TJwTimer::tsStop;
  ASSERT_TRUE(WaitFor([&] { return runs == 4; }, 1000));
  QTest::qWait(300);
  EXPECT_EQ(runs, 4);
  EXPECT_FALSE(timer.Enabled());

  // Without StopAfterDelay the handler keeps running, Delay after each run.
  timer.StopAfterDelay = false;
  timer.Delay = 100;
  next_status = TJwTimer::tsDefault;
  timer.Start(true);
  ASSERT_TRUE(WaitFor([&] { return runs >= 7; }, 2000));
  timer.Stop();
  const int stopped_at = runs;
  QTest::qWait(300);
  EXPECT_EQ(runs, stopped_at);

  // A handler that throws leaves the timer usable.
  timer.OnDelayOver = [](int&) { throw std::runtime_error("broken"); };
  EXPECT_THROW(timer.Start(true), std::runtime_error);
  EXPECT_FALSE(timer.Running());
  timer.Stop();
}

// A request made while the handler runs is served after it: with
// StopAfterDelay the timer does not stop but waits the delay once more.
TEST(DelayTimer, RequestDuringTheHandlerIsNotLost) {
  TJwTimer timer;
  timer.Delay = 100;
  timer.StopAfterDelay = true;
  int runs = 0;
  timer.OnDelayOver = [&](int&) {
    if (++runs == 1) {
      timer.Start(false);  // arrives while running
      timer.Start(true);   // nested immediate request: only moves the deadline
      EXPECT_EQ(runs, 1);
    }
  };
  timer.Start(true);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(timer.Enabled());
  ASSERT_TRUE(WaitFor([&] { return runs == 2; }, 1000));
  QTest::qWait(300);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(timer.Enabled());
}

}  // namespace
}  // namespace pictavo::test
