// The thumbnail generator's batch: destinations, the overwrite question,
// status texts and result messages.
#include "imaging/thumbnails.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "imaging_fixture.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::DetailRaster;
using test::ReadFile;
using test::TScriptedUserInterface;
using test::TTempDir;
using test::WriteFile;
using test::WritePicture;

// Every test gets its own temporary folder, a converter set up by InitThumbnailConverter, default
// settings and a scripted interface. That interface records statuses, messages, errors and
// questions, and hands out queued answers.
class ThumbnailsTest : public ::testing::Test {
 protected:
  // The converter is set up once per test; settings reach it only through Apply, so every change
  // to settings_ needs Apply() before the next MakeThumbnails.
  ThumbnailsTest() { InitThumbnailConverter(conv_); }
  void Apply() { ApplyThumbnailSettings(settings_, conv_); }

  TTempDir dir_;
  TJwImageConv conv_;
  TThumbnailSettings settings_;
  TScriptedUserInterface ui_;
};

// "thumbs" is relative, so it is resolved against the look-in folder "pics" and created there as
// pics/thumbs.
TEST_F(ThumbnailsTest, SaveInFolderIsCreatedBesideTheLookInFolder) {
  WritePicture(dir_.file("pics/beach.jpg"), DetailRaster(300, 200));
  settings_.SaveFolder = "thumbs";
  Apply();
  // With default settings the thumbnail gets the tn_ prefix, and the 300x200 source comes out 150
  // wide.
  TThumbnailBatchResult r = MakeThumbnails(conv_, dir_.file("pics"), {"beach.jpg"}, ui_);
  EXPECT_EQ(r.created, 1);
  EXPECT_TRUE(r.folder_created);
  EXPECT_EQ(test::ReadPicture(dir_.file("pics/thumbs/tn_beach.jpg")).width, 150);
  // Creating the destination folder raises no question.
  EXPECT_TRUE(ui_.questions.empty());
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"1 thumbnail created"});
}

TEST_F(ThumbnailsTest, StatusTextsAndResultMessages) {
  // The names are in mixed case and not in sorted order, to show the order the batch uses.
  for (const char* name : {"c.jpg", "A.jpg", "b.png"}) {
    WritePicture(dir_.file(name), DetailRaster(200, 100));
  }
  Apply();
  TThumbnailBatchResult r = MakeThumbnails(conv_, dir_.path(), {"c.jpg", "A.jpg", "b.png"}, ui_);
  EXPECT_EQ(r.created, 3);
  // Files are processed in case-insensitive name order (A, b, c), not in the listed order, each
  // with a 1-based "(i/n)" counter. The texts start with "Creating thumbnails.." and end with the
  // ready text.
  std::vector<std::string> expected = {"Creating thumbnails..", "(1/3) Processing A.jpg...",
                                       "(2/3) Processing b.png...", "(3/3) Processing c.jpg...",
                                       "Ready (press F1 for Help)"};
  EXPECT_EQ(ui_.statuses, expected);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"3 thumbnails created"});
  // With ConvertPngToJpeg left at its default, the PNG thumbnail keeps its .png name.
  EXPECT_TRUE(std::filesystem::exists(dir_.file("tn_b.png")));

  TScriptedUserInterface none;
  // An empty list reports "No thumbnails created" as an error, not as a message.
  r = MakeThumbnails(conv_, dir_.path(), {}, none);
  EXPECT_EQ(r.created, 0);
  EXPECT_EQ(none.errors, std::vector<std::string>{"No thumbnails created"});
  EXPECT_TRUE(none.messages.empty());
}

TEST_F(ThumbnailsTest, StoppedBatchKeepsAndCountsWhatItMade) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    WritePicture(dir_.file(name), DetailRaster(200, 100));
  }
  Apply();
  struct Case {
    int stop_before;  // index the progress refuses; -1 never
    int created;
    bool stopped;
    // The (index, count) pairs the progress callback received, in call order; indexes are 0-based.
    std::vector<std::pair<int, int>> seen;
  };
  // Traced: with stop_before 1 the callback gets (0,3) and returns true, so a.jpg is made; it then
  // gets (1,3) and returns false, so the batch stops with 1 created. With 0 it refuses at once and
  // nothing is made. With -1 all three pass.
  const Case cases[] = {
      {1, 1, true, {{0, 3}, {1, 3}}},
      {0, 0, true, {{0, 3}}},
      {-1, 3, false, {{0, 3}, {1, 3}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_before);
    TTempDir out;
    // Each case writes into its own empty absolute folder, so the existence checks below see only
    // this case's files.
    settings_.SaveFolder = out.path();
    Apply();
    TScriptedUserInterface ui;
    std::vector<std::pair<int, int>> seen;
    // The fifth argument is the work-ahead count, 1 here. The callback is asked before each file
    // and stops the batch by returning false.
    TThumbnailBatchResult r = MakeThumbnails(conv_, dir_.path(), {"a.jpg", "b.jpg", "c.jpg"}, ui, 1,
                                             [&](int index, int count) {
                                               seen.emplace_back(index, count);
                                               return index != c.stop_before;
                                             });
    EXPECT_EQ(r.created, c.created);
    EXPECT_EQ(r.stopped, c.stopped);
    EXPECT_EQ(seen, c.seen);
    // Thumbnails made before the stop stay on disk; the refused file and everything after it are
    // never written.
    EXPECT_EQ(std::filesystem::exists(out.file("tn_a.jpg")), c.created >= 1);
    EXPECT_EQ(std::filesystem::exists(out.file("tn_b.jpg")), c.created >= 2);
    EXPECT_EQ(std::filesystem::exists(out.file("tn_c.jpg")), c.created >= 3);
    // A stop with nothing made still ends with the error line rather than a message.
    if (c.created == 0) {
      EXPECT_EQ(ui.errors, std::vector<std::string>{"No thumbnails created"});
    } else {
      // The count message uses the singular for exactly one thumbnail.
      EXPECT_EQ(ui.messages.back(),
                std::to_string(c.created) +
                    (c.created == 1 ? " thumbnail created" : " thumbnails created"));
    }
  }
}

TEST_F(ThumbnailsTest, OverwriteQuestionGuardsTheOriginals) {
  WritePicture(dir_.file("a.jpg"), DetailRaster(400, 300));
  WritePicture(dir_.file("b.png"), DetailRaster(400, 300));
  std::string original = ReadFile(dir_.file("a.jpg"));
  // adNothing names each thumbnail like its source, so the sources themselves become the
  // destinations.
  settings_.AppendToName = adNothing;
  Apply();

  // One queued No: the batch is cancelled before anything is written, shows no message or error,
  // and a.jpg stays byte-identical.
  ui_.answers = {TAnswer::No};
  TThumbnailBatchResult r = MakeThumbnails(conv_, dir_.path(), {"a.jpg", "b.png"}, ui_);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(ui_.questions,
            std::vector<std::string>{"Are you sure you want to overwrite the original pictures?"});
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(ReadFile(dir_.file("a.jpg")), original);

  TScriptedUserInterface yes;
  // This interface has no queued answer, and the batch goes on to replace a.jpg with its 150-wide
  // thumbnail.
  r = MakeThumbnails(conv_, dir_.path(), {"a.jpg"}, yes);
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(test::ReadPicture(dir_.file("a.jpg")).width, 150);

  // Only PNG files written as JPEG: new files, no question.
  settings_.ConvertPngToJpeg = true;
  Apply();
  TScriptedUserInterface png;
  // b.png becomes b.jpg, a name not yet taken, so nothing is asked.
  r = MakeThumbnails(conv_, dir_.path(), {"b.png"}, png);
  EXPECT_TRUE(png.questions.empty());
  EXPECT_EQ(r.created, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("b.jpg")));

  // A ".jpeg" original would be replaced just the same: asked too.
  WritePicture(dir_.file("c.jpeg"), DetailRaster(400, 300));
  TScriptedUserInterface jpeg;
  jpeg.answers = {TAnswer::No};
  MakeThumbnails(conv_, dir_.path(), {"c.jpeg"}, jpeg);
  // Asked once, answered No.
  EXPECT_EQ(jpeg.questions.size(), 1u);
}

// The question comes whenever a destination exists that is not recognisably
// a thumbnail: with "Add nothing" and no "Save in", X.bmp would silently
// replace an unrelated original X.jpg that the batch never listed.
TEST_F(ThumbnailsTest, ExistingDestinationThatIsNoThumbnailIsAskedFor) {
  // One destination-conflict case. The prefix field serves as prefix ("tn_"), suffix ("_small") or
  // rename pattern, depending on append.
  struct TCase {
    const char* what;
    int append;  // AppendToName
    const char* prefix;
    const char* existing;  // the file in the way
    bool asked;
  };
  // Since an existing X.jpg is in the way of X.bmp, the bitmap source is written under a .jpg
  // name.
  const TCase cases[] = {
      {"BitmapWouldReplaceUnrelatedJpeg", adNothing, "tn_", "X.jpg", true},
      {"RenamePatternWouldReplaceAPicture", adRename, "{imagename}", "X.jpg", true},
      {"EarlierThumbnailWithPrefixIsReplaced", adAutoDetect, "tn_", "tn_X.jpg", false},
      {"EarlierThumbnailWithSuffixIsReplaced", adAutoDetect, "_small", "X_small.jpg", false},
      {"NothingInTheWay", adNothing, "tn_", "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own folder, converter and settings, so nothing carries over from the
    // fixture or from earlier cases.
    TTempDir dir;
    WritePicture(dir.file("X.bmp"), DetailRaster(400, 300));
    std::string before;
    // An empty existing name means no file is in the way.
    if (*c.existing) {
      WritePicture(dir.file(c.existing), DetailRaster(640, 480));
      before = ReadFile(dir.file(c.existing));
    }
    TJwImageConv conv;
    InitThumbnailConverter(conv);
    TThumbnailSettings settings;
    settings.AppendToName = c.append;
    settings.ThumbPrefix = c.prefix;
    ApplyThumbnailSettings(settings, conv);
    TScriptedUserInterface ui;
    // The No answer turns any question into a cancel; cases without a question create their
    // thumbnail regardless.
    ui.answers = {TAnswer::No};
    TThumbnailBatchResult r = MakeThumbnails(conv, dir.path(), {"X.bmp"}, ui);
    EXPECT_EQ(ui.questions.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(r.cancelled, c.asked);
    EXPECT_EQ(r.created, c.asked ? 0 : 1);
    if (c.asked) {
      // On cancel the file in the way is left byte-identical.
      EXPECT_EQ(ReadFile(dir.file(c.existing)), before);
    }
  }
}

// A second run over a folder that already holds its thumbnails: they are
// not taken for originals (no question, no tn_tn_), and a new picture gets
// its thumbnail.
TEST_F(ThumbnailsTest, SecondRunTakesItsOwnThumbnailsForNoSources) {
  // "tn_" is used as a prefix and "_small" as a suffix, as the expected names tn_b.png and
  // b_small.png show.
  for (const char* prefix : {"tn_", "_small"}) {
    SCOPED_TRACE(prefix);
    TTempDir dir;
    settings_.ThumbPrefix = prefix;
    Apply();
    WritePicture(dir.file("a.jpg"), DetailRaster(400, 300));
    TScriptedUserInterface first;
    // Filter 0 lists all picture types; the first run makes a's thumbnail.
    EXPECT_EQ(MakeThumbnails(conv_, dir.path(), ListThumbnailFiles(dir.path(), 0), first).created,
              1);
    WritePicture(dir.file("b.png"), DetailRaster(300, 400));
    const std::vector<std::string> listed = ListThumbnailFiles(dir.path(), 0);
    // a.jpg, b.png and a's thumbnail.
    EXPECT_EQ(listed.size(), 3u);
    TScriptedUserInterface second;
    // A queued No means any question would cancel this run; none may come.
    second.answers = {TAnswer::No};
    TThumbnailBatchResult r = MakeThumbnails(conv_, dir.path(), listed, second);
    EXPECT_TRUE(second.questions.empty());
    // Two, for a.jpg (its old thumbnail is replaced) and b.png; the listed thumbnail is not taken
    // as a source, so no tn_tn_ file appears.
    EXPECT_EQ(r.created, 2);
    EXPECT_EQ(ListThumbnailFiles(dir.path(), 0).size(), 4u);  // a, b and their thumbnails
    // The 300x400 b.png fits 150 high, and it keeps its PNG name.
    EXPECT_EQ(test::ReadPicture(dir.file(std::string(prefix) == "tn_" ? "tn_b.png" : "b_small.png"))
                  .height,
              150);
  }
}

TEST_F(ThumbnailsTest, ErrorsAreShownAndTheBatchGoesOn) {
  // A .gif file and a .jpg that cannot be read, listed before the good one to show the batch goes
  // past both.
  WriteFile(dir_.file("anim.gif"), "GIF89a");
  WriteFile(dir_.file("bad.jpg"), "\xFF\xD8 broken");
  WritePicture(dir_.file("ok.jpg"), DetailRaster(300, 300));
  Apply();
  TThumbnailBatchResult r =
      MakeThumbnails(conv_, dir_.path(), {"anim.gif", "bad.jpg", "ok.jpg"}, ui_);
  EXPECT_EQ(r.created, 1);
  // Error lines carry the full path, in processing order.
  std::vector<std::string> expected = {
      "Error - " + dir_.file("anim.gif") + ": file format not supported",
      "Error - " + dir_.file("bad.jpg") + ": file corrupted or format not supported"};
  EXPECT_EQ(ui_.errors, expected);
  // Only the good file counts in the message.
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"1 thumbnail created"});
}

// SaveFolder "file/sub" lies under a regular file, so the folder cannot be created. The batch
// reports folder_failed and an error with the full path, and shows no count message.
TEST_F(ThumbnailsTest, DestinationFolderThatCannotBeCreatedStopsTheBatch) {
  WritePicture(dir_.file("a.jpg"), DetailRaster(100, 100));
  WriteFile(dir_.file("file"), "x");
  settings_.SaveFolder = "file/sub";
  Apply();
  TThumbnailBatchResult r = MakeThumbnails(conv_, dir_.path(), {"a.jpg"}, ui_);
  EXPECT_TRUE(r.folder_failed);
  EXPECT_EQ(ui_.errors, std::vector<std::string>{"Destination folder " + dir_.file("file/sub") +
                                                 " cannot be created"});
  EXPECT_TRUE(ui_.messages.empty());
}

// Work done ahead on several threads gives the files and reports of a run
// one file after the other.
TEST_F(ThumbnailsTest, WorkAheadMatchesASequentialRun) {
  // a.png and a.bmp both lead to tn_a.jpg, so one of them ends up as tn_a1.jpg. That collision has
  // to be settled the same way whether work is done ahead or not.
  std::vector<std::string> names = {"a.png", "a.bmp", "bad.jpg", "c.jpg", "d.jpg", "e.tif"};
  WritePicture(dir_.file("a.png"), DetailRaster(300, 200));
  WritePicture(dir_.file("a.bmp"), DetailRaster(200, 300));
  WriteFile(dir_.file("bad.jpg"), "broken");
  WritePicture(dir_.file("c.jpg"), DetailRaster(1200, 900));
  WritePicture(dir_.file("d.jpg"), test::HalvesRaster(700, 500, {200, 10, 10}, {10, 10, 200}));
  WritePicture(dir_.file("e.tif"), DetailRaster(400, 400));
  // PNG (and, as the output names show, TIFF) sources are written as JPEG; the sharpness is set so
  // the image processing differs from the default.
  settings_.ConvertPngToJpeg = true;
  settings_.Sharpness = 30;
  std::vector<std::string> files[2];
  TScriptedUserInterface uis[2];
  int k = 0;
  // Work-ahead count 1 runs one file after the other, and 3 works ahead; each run gets its own
  // SaveFolder, so the outputs stay apart.
  for (int ahead : {1, 3}) {
    settings_.SaveFolder = "out" + std::to_string(ahead);
    Apply();
    MakeThumbnails(conv_, dir_.path(), names, uis[k], ahead);
    for (const char* out : {"tn_a.jpg", "tn_a1.jpg", "tn_c.jpg", "tn_d.jpg", "tn_e.jpg"}) {
      files[k].push_back(ReadFile(dir_.file(settings_.SaveFolder + "/" + out)));
    }
    ++k;
  }
  // The outputs must match byte for byte.
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(uis[0].statuses, uis[1].statuses);
  // Five of the six files are made; bad.jpg gives the one error.
  EXPECT_EQ(uis[0].messages, std::vector<std::string>{"5 thumbnails created"});
  EXPECT_EQ(uis[1].messages, uis[0].messages);
  ASSERT_EQ(uis[0].errors.size(), 1u);
  EXPECT_EQ(uis[0].errors[0],
            "Error - " + dir_.file("bad.jpg") + ": file corrupted or format not supported");
  EXPECT_EQ(uis[1].errors, uis[0].errors);
}

TEST_F(ThumbnailsTest, LosslessChoiceAndSettingsRoundTrip) {
  // Choosing the lossless algorithm turns on JpgLossless, turns off resizing, and forces quality
  // 100 and brightness 0 whatever the settings say.
  settings_.ResizeAlgorithm = kLosslessAlgorithm;
  settings_.JpgQuality = 60;
  settings_.Brightness = 30;
  settings_.Rotate = 45;
  Apply();
  EXPECT_TRUE(conv_.JpgLossless);
  EXPECT_EQ(conv_.ResizeMode, scNone);
  EXPECT_EQ(conv_.JpgQuality(), 100);
  EXPECT_EQ(conv_.ImageBrightness(), 0);
  // Under lossless, a rotation of 45 becomes 0 and 135 becomes 180.
  EXPECT_EQ(conv_.ImageRotate(), 0);
  settings_.Rotate = 135;
  Apply();
  EXPECT_EQ(conv_.ImageRotate(), 180);

  TThumbnailSettings s;
  // Algorithm 10 maps to the bilinear filter without smart resampling.
  s.ResizeAlgorithm = 10;
  s.Resize = scBestFit;
  s.ThumbPrefix = "_small";
  s.ConvertPngToJpeg = true;
  ApplyThumbnailSettings(s, conv_);
  EXPECT_EQ(conv_.ImageResampleFilter, TResampleFilter::Bilinear);
  EXPECT_FALSE(conv_.SmartResample);
  // ThumbnailSettingsOf reads the settings back from the converter; its second argument comes back
  // as FilterIndex.
  TThumbnailSettings back = ThumbnailSettingsOf(conv_, 4);
  EXPECT_EQ(back.ResizeAlgorithm, 10);
  EXPECT_EQ(back.Resize, scBestFit);
  EXPECT_EQ(back.ThumbPrefix, "_small");
  EXPECT_TRUE(back.ConvertPngToJpeg);
  EXPECT_EQ(back.FilterIndex, 4);
}

TEST_F(ThumbnailsTest, FileListFollowsTheFileTypeChoice) {
  // The files hold only "x", so listing goes by name, not by content.
  for (const char* name : {"b.JPG", "a.png", "c.gif", "d.tif", "notes.txt"}) {
    WriteFile(dir_.file(name), "x");
  }
  // A folder named like a picture is not listed.
  std::filesystem::create_directories(dir_.file("sub.jpg"));
  // Filter 0: all picture types except GIF, in case-insensitive order; the .txt and the folder are
  // left out.
  EXPECT_EQ(ListThumbnailFiles(dir_.path(), 0),
            (std::vector<std::string>{"a.png", "b.JPG", "d.tif"}));
  EXPECT_EQ(ListThumbnailFiles(dir_.path(), 4), std::vector<std::string>{"a.png"});
  // A filter index out of range lists the same as 0.
  EXPECT_EQ(ListThumbnailFiles(dir_.path(), 99), ListThumbnailFiles(dir_.path(), 0));
}

}  // namespace
}  // namespace pictavo
