/*
 * Tests TRegOrIni, the settings store that keeps sections and keys either in an INI file or in a
 * per-user registry file, and TIniData, the in-memory INI model beneath it. StoreFixture gives
 * each test a prog folder for the INI and a config root for the registry file. Make opens a new
 * store on every call, so a test can write, drop the store and reopen it to see what was saved.
 * The tests cover parsing and serialising rules, typed reads with defaults, list and placement
 * writes, INI redirection chains, pending replacement files, switching back ends, and read-only
 * files.
 */
#include "settings/reg_or_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// A store in a temporary folder with its own per-user registry root.
struct StoreFixture : ::testing::Test {
  TTempDir dir;
  std::string ini = dir.file("prog/pictavo.ini");
  std::string reg_root = dir.file("config");
  // An empty path means the default INI; the prog folder is created first so the store can place
  // its file there.
  std::unique_ptr<TRegOrIni> Make(const std::string& path = {}) {
    ForceFolders(dir.file("prog"));
    return std::make_unique<TRegOrIni>(path.empty() ? ini : path, dir.file("prog"), reg_root);
  }
};

TEST(IniData, ReadAndWriteRules) {
  TIniData d;
  // The input mixes LF, CR LF and a lone CR, and repeats the Main section under different casing.
  d.Parse("orphan=1\n; comment\n\n[Main]\nKey=first\nkey=second\nnot a pair\r\n[Other]\rA=x=y\n"
          "[MAIN]\nLate=1\n");
  // A key before any section header belongs to no section and cannot be read.
  EXPECT_FALSE(d.Value("Main", "orphan"));
  // Section and key names match regardless of case; of the two equal keys, the first, Key=first,
  // wins.
  EXPECT_EQ(*d.Value("main", "KEY"), "first");
  // Only the first = splits the line, so the value keeps x=y, and a lone CR still ends a line.
  EXPECT_EQ(*d.Value("Other", "a"), "x=y");
  EXPECT_EQ(*d.Value("Main", "Late"), "1");  // a repeated section is merged, nothing lost
  d.SetValue("main", "KEY", "new");
  d.SetValue("Main", "Added", "v");
  d.SetValue("Third", "T", "");
  // Serialize writes CR LF and drops comments, blank lines and the orphan key. It keeps non-pair
  // lines and the shadowed duplicate key in place, renames the written key to the caller's
  // spelling, appends new keys to their section, and ends each section with an empty line.
  EXPECT_EQ(d.Serialize(),
            "[Main]\r\nKEY=new\r\nkey=second\r\nnot a pair\r\nLate=1\r\nAdded=v\r\n\r\n"
            "[Other]\r\nA=x=y\r\n\r\n[Third]\r\nT=\r\n\r\n");
  d.EraseSection("OTHER");
  EXPECT_FALSE(d.HasSection("Other"));
}

TEST_F(StoreFixture, FirstRunStartsEmptyAndCreatesPrivateFileOnClose) {
  auto store = Make();
  EXPECT_TRUE(store->FirstRun);
  EXPECT_TRUE(store->UseIni);
  // A fresh store reports the current settings version.
  EXPECT_EQ(store->SettingsVersion, kSettingsVersion);
  EXPECT_EQ(store->ReadString("Author", "Name", "dflt"), "dflt");
  EXPECT_FALSE(FileExists(ini));
  store->WriteString("Author", "Name", "Ann");
  EXPECT_FALSE(FileExists(ini));  // the INI back end writes on close
  store->Close();
  EXPECT_EQ(ReadFile(ini), "[Author]\r\nName=Ann\r\n\r\n");
  // The file is created with mode 0600, readable only by its owner.
  EXPECT_EQ(StatPath(ini)->mode & 0777, 0600u);
  store->SaveApplicationInfo(true);
  auto again = Make();
  // The reopened store finds the saved file, so it is no longer a first run, and names match
  // regardless of case.
  EXPECT_FALSE(again->FirstRun);
  EXPECT_EQ(again->ReadString("author", "name", ""), "Ann");
}

TEST_F(StoreFixture, ValueConversionsFallBackToDefaults) {
  // Each key holds one value shape: valid, malformed, quoted or semicolon-separated.
  WriteFile(ini,
            "[S]\nB1=1\nB0=0\nBx=yes\nI=-42\nIbad=12a\nIspace= 5\nF=2.5\nFbad=2,5x\n"
            "Q=\"  padded  \"\nU=\"x\"\nL=\"\"\nP=10;20;300\nFont=Arial;12;bi;255;0\n");
  auto s = Make();
  EXPECT_TRUE(s->ReadBool("S", "B1", false));
  EXPECT_FALSE(s->ReadBool("S", "B0", true));
  EXPECT_TRUE(s->ReadBool("S", "Bx", true));
  EXPECT_EQ(s->ReadInteger("S", "I", 0), -42);
  // An integer must parse from the whole text; trailing letters or a leading space both give the
  // default.
  EXPECT_EQ(s->ReadInteger("S", "Ibad", 7), 7);
  EXPECT_EQ(s->ReadInteger("S", "Ispace", 7), 7);
  EXPECT_DOUBLE_EQ(s->ReadFloat("S", "F", 0), 2.5);
  // A comma or trailing text makes the float fall back too.
  EXPECT_DOUBLE_EQ(s->ReadFloat("S", "Fbad", 1.5), 1.5);
  // ReadQuotedString keeps the spaces inside the quotes.
  EXPECT_EQ(s->ReadQuotedString("S", "Q", ""), "  padded  ");
  EXPECT_EQ(s->ReadString("S", "U", ""), "x");
  // A pair of empty quotes reads as the empty string, not as the default.
  EXPECT_EQ(s->ReadString("S", "L", "d"), "");
  TPlacement p{1, 2, 3, 4, 5, 6};
  // Only three fields are stored, so Left, Top and Width become 10, 20 and 300, while Height and
  // State keep their earlier 4 and 5.
  EXPECT_TRUE(s->ReadPlacement("S", "P", ppAll, p));
  EXPECT_EQ(p.Left, 10);
  EXPECT_EQ(p.Top, 20);
  EXPECT_EQ(p.Width, 300);
  EXPECT_EQ(p.Height, 4);
  EXPECT_EQ(p.State, 5);
  EXPECT_FALSE(s->ReadPlacement("S", "Missing", ppAll, p));
  // StringToFont reads the name, size, style letters b and i, and colour from the semicolon list;
  // a bare name gets clWindowText as its colour.
  TFontSetting f = StringToFont(s->ReadString("S", "Font", ""));
  EXPECT_EQ(f.name, "Arial");
  EXPECT_EQ(f.size, 12);
  EXPECT_TRUE(f.bold && f.italic && !f.underline);
  EXPECT_EQ(f.color, 255);
  EXPECT_EQ(StringToFont(FontToString(f)), f);
  EXPECT_EQ(StringToFont("Mono").color, clWindowText);
}

TEST_F(StoreFixture, ListsAndPlacementsWrite) {
  auto s = Make();
  std::vector<std::string> items;
  for (int i = 1; i <= 20; ++i) items.push_back(" item " + std::to_string(i));
  s->WriteString("History", "Other", "x");
  // Writing a list replaces its whole section: Other is gone, and only 15 of the 20 items are
  // stored, with leading spaces kept.
  s->WriteStrings("History", "Folder", true, 15, items);
  std::vector<std::string> back;
  s->ReadStrings("History", "Folder", back);
  ASSERT_EQ(back.size(), 15u);
  EXPECT_EQ(back[0], " item 1");
  EXPECT_EQ(s->ReadString("History", "Other", "gone"), "gone");
  EXPECT_EQ(s->ReadString("History", "Folder_16", "none"), "none");

  s->WritePlacement("Win", "Main", ppAll, {1, 2, 3, 4, 0, 1});
  // ppState rewrites only the fifth field, so 1;2;3;4;0;1 becomes 1;2;3;4;2;1.
  s->WritePlacement("Win", "Main", ppState, {9, 9, 9, 9, 2, 9});
  EXPECT_EQ(s->ReadString("Win", "Main", ""), "1;2;3;4;2;1");
}

TEST_F(StoreFixture, ChainOfIniFilesIsFollowedAndLoopsEnd) {
  std::string b = dir.file("b.ini"), c = dir.file("c.ini");
  WriteFile(ini, "[Application]\nIniFileName=" + b + "\n");
  WriteFile(b, "[Application]\nIniFileName=" + c + "\n");
  // c names itself, which ends the chain at c.
  WriteFile(c, "[Application]\nIniFileName=" + c + "\n[X]\nK=from c\n");
  EXPECT_EQ(Make()->IniFileName, c);
  EXPECT_EQ(Make()->ReadString("X", "K", ""), "from c");
  // A names B, B names A: the start ends at B instead of running forever.
  WriteFile(b, "[Application]\nIniFileName=" + ini + "\n");
  // A file already visited is not opened again, so IniFileName is the last new name, b.
  EXPECT_EQ(Make()->IniFileName, b);
}

TEST_F(StoreFixture, PendingReplacementFileTakesOver) {
  WriteFile(ini, "[A]\nK=old\n");
  // A file named "!" plus the INI name replaces the INI when the store opens, and is then deleted.
  WriteFile(dir.file("prog/!pictavo.ini"), "[A]\nK=new\n");
  EXPECT_EQ(Make()->ReadString("A", "K", ""), "new");
  EXPECT_FALSE(FileExists(dir.file("prog/!pictavo.ini")));
  // A file whose own name starts with "!" is never replaced.
  std::string bang = dir.file("prog/!own.ini");
  WriteFile(bang, "[A]\nK=own\n");
  WriteFile(dir.file("prog/!!own.ini"), "[A]\nK=other\n");
  EXPECT_EQ(Make(bang)->ReadString("A", "K", ""), "own");
}

TEST_F(StoreFixture, RegistryModeKeepsVersionInIniAndSwitchesBack) {
  auto s = Make();
  s->WriteString("Author", "Name", "Ann");
  s->SetUseIni(false);  // erases the INI file's sections first
  s->WriteString("Author", "Name", "Bob");
  s->WriteString("Author", "Quoted", "\"q\"");
  EXPECT_FALSE(s->UseIni);
  std::string reg = s->RegistryFileName();
  // The registry file sits in a fixed folder under the given config root.
  EXPECT_EQ(reg, reg_root + "/JW Pictavo/registry.ini");
  EXPECT_TRUE(FileExists(reg));  // registry writes are immediate
  EXPECT_EQ(StatPath(reg)->mode & 0777, 0600u);
  s.reset();
  std::string text = ReadFile(ini);
  EXPECT_EQ(text.find("Ann"), std::string::npos);
  // After the store is dropped, the INI keeps the back-end switch and the version but none of the
  // values.
  EXPECT_NE(text.find("UseRegistry=1"), std::string::npos);
  EXPECT_NE(text.find("Version=3500"), std::string::npos);

  auto again = Make();
  EXPECT_FALSE(again->UseIni);
  EXPECT_FALSE(again->FirstRun);
  EXPECT_EQ(again->ReadString("Author", "Name", ""), "Bob");
  EXPECT_EQ(again->ReadString("Author", "Quoted", ""), "\"q\"");  // no quote dropping here
  again->SetUseIni(true);
  // Switching back to INI deletes the registry file, and the values it held are gone.
  EXPECT_FALSE(FileExists(reg));
  EXPECT_EQ(again->ReadString("Author", "Name", "none"), "none");
}

TEST_F(StoreFixture, ReadOnlyIniIsNeverWritten) {
  WriteFile(ini, "[Application]\nVersion=3400\n[A]\nK=v\n");
  chmod(ini.c_str(), 0444);
  auto s = Make();
  // A read-only file makes the store unwritable: later writes and SaveApplicationInfo leave it
  // byte for byte unchanged, LF line ends included.
  EXPECT_FALSE(s->StoreWritable);
  EXPECT_EQ(s->SettingsVersion, 3400);
  s->WriteString("A", "K", "changed");
  s->SaveApplicationInfo(true);
  s.reset();
  EXPECT_EQ(ReadFile(ini), "[Application]\nVersion=3400\n[A]\nK=v\n");
}

TEST_F(StoreFixture, FileWithOtherExtensionIsTheOneRead) {
  // settings.cfg is read itself; a sibling settings.ini must not take its place.
  WriteFile(dir.file("prog/settings.cfg"), "[Author]\r\nName=Cfg\r\n");
  WriteFile(dir.file("prog/settings.ini"), "[Author]\r\nName=Sibling\r\n");
  auto store = Make(dir.file("prog/settings.cfg"));
  EXPECT_EQ(store->IniFileName, dir.file("prog/settings.cfg"));
  EXPECT_EQ(store->ReadString("Author", "Name", ""), "Cfg");
  // A name without an extension gets .ini added, so this store reads the sibling.
  EXPECT_EQ(Make(dir.file("prog/settings"))->ReadString("Author", "Name", ""), "Sibling");
}

TEST(ResolveIniFileName, DefaultsAndSwitch) {
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  // An empty name goes under the config home, a bare name goes into the program folder with .ini
  // added, and a path with its own extension is kept as given.
  EXPECT_EQ(ResolveIniFileName("", "/prog"), "/cfg/pictavo/pictavo.ini");
  EXPECT_EQ(ResolveIniFileName("alt", "/prog"), "/prog/alt.ini");
  EXPECT_EQ(ResolveIniFileName("/x/y.cfg", "/prog"), "/x/y.cfg");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pictavo
