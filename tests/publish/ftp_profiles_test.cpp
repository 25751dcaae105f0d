// FTP profiles in a real settings store (an INI file in a temporary folder)
// and the password scrambler.
#include <gtest/gtest.h>

#include "publish/ftp_profiles.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TScriptedUserInterface;
using test::TTempDir;

// Checks the FTP profile functions against a real settings store, an INI file in a temporary
// folder, and checks the password scrambler. Each fixture test edits a TWindowState the way the
// panel would, calls SaveProfile, LoadProfile, RenameProfile or DeleteProfile, then reads the
// store directly to see what was written under the profile's section, named Ftp_ plus the profile
// name. Rename and delete take a TScriptedUserInterface that supplies the typed names and yes/no
// answers, one per prompt in the order asked. The program-end tests close and reopen the store on
// the same file, so the checked values must come back from that file.
TEST(PasswordScrambler, RoundTripAndShape) {
  for (std::string password :
       {std::string("a"), std::string("secret"), std::string("pässwörd with blanks; and = signs"),
        std::string(45, 'x'), std::string("\x01\xff\x80", 3)}) {
    // The cases cover one byte, blanks with ';' and '=', a 45-byte run that wraps past the
    // repeating key, and non-ASCII bytes, so every byte value must survive the round trip.
    std::string scrambled = ScramblePassword(password);
    // Every input byte becomes two hex digits, e.g. "secret" (6 bytes) gives 12 characters of 0-9
    // and A-F, so the stored value never holds a line break, ';' or '=' of its own.
    EXPECT_EQ(scrambled.size(), 2 * password.size());
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos) << scrambled;
    EXPECT_EQ(scrambled.find(password), std::string::npos);
    EXPECT_EQ(UnscramblePassword(scrambled), password);
  }
  // Empty input is an accepted edge: both directions return an empty string rather than failing.
  EXPECT_EQ(ScramblePassword(""), "");
  EXPECT_EQ(UnscramblePassword(""), "");
  // The key repeats every 20 bytes, offset by one: the same letter scrambles
  // differently at neighbouring places.
  std::string aa = ScramblePassword("aa");
  // The first and second hex pairs of "aa" differ, so the position, not just the byte, decides the
  // output.
  EXPECT_NE(aa.substr(0, 2), aa.substr(2, 2));
  // Garbage unscrambles to something, of half its length, without failing.
  EXPECT_EQ(UnscramblePassword("zz!!?").size(), 2u);
}

// Gives each test a fresh temporary folder, its own settings store and an empty window state. dir
// is declared before store, so it exists when the member initializer calls Open(); swapping those
// two fields would open the store in a folder not yet made.
class ProfilesFixture : public ::testing::Test {
 protected:
  TTempDir dir;
  std::unique_ptr<TRegOrIni> store = Open();
  TWindowState state;

  // Uses the same INI file and folders on every call, so a store reopened after store.reset() sees
  // the same file.
  std::unique_ptr<TRegOrIni> Open() {
    return std::make_unique<TRegOrIni>(dir.file("pictavo.ini"), dir.path(), dir.file("config"));
  }
  // Derives every panel field from one host text so profiles can be told apart, e.g.
  // "mid.example.com" gives user "user-mid.example.com" and password "pw-mid.example.com"; passive
  // mode is set false each time.
  void FillPanel(const std::string& host) {
    state.edtHostName = host;
    state.edtUserId = "user-" + host;
    state.edtPassword = "pw-" + host;
    state.edtHtmlFolder = "www";
    state.edtMediaFolder = "www/img";
    state.cbxPassiveMode = false;
  }
  // Selects the list entry equal to name, as a click in the combo box would, then loads it; if no
  // entry matches, the index keeps its old value before LoadProfile runs.
  void Pick(const std::string& name) {
    for (size_t i = 0; i < state.cmbProfileNameItems.size(); ++i)
      if (state.cmbProfileNameItems[i] == name) state.cmbProfileNameIndex = static_cast<int>(i);
    LoadProfile(state, *store);
  }
};

// Three saves in unsorted order; after each one the index must point at the name just saved,
// wherever sorting put it.
TEST_F(ProfilesFixture, SaveAddsSortedNamesAndLoadFillsThePanel) {
  state.cbxRememberPassword = true;
  for (const char* name : {"zeta", "Alpha", "mid"}) {
    state.cmbProfileName = name;
    FillPanel(std::string(name) + ".example.com");
    ASSERT_TRUE(SaveProfile(state, *store));
    EXPECT_EQ(state.cmbProfileNameItems[static_cast<size_t>(state.cmbProfileNameIndex)], name);
  }
  // The list comes out sorted whatever the save order.
  EXPECT_EQ(state.cmbProfileNameItems, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
  // The stored password is scrambled, never plain.
  EXPECT_EQ(store->ReadString("Ftp_mid", "Password", ""), ScramblePassword("pw-mid.example.com"));

  // Passive mode is set true before loading, so the check below shows the stored false replaced
  // it.
  state.cbxPassiveMode = true;
  Pick("mid");
  EXPECT_EQ(state.edtHostName, "mid.example.com");
  EXPECT_EQ(state.edtUserId, "user-mid.example.com");
  EXPECT_EQ(state.edtPassword, "pw-mid.example.com");
  EXPECT_EQ(state.edtMediaFolder, "www/img");
  EXPECT_FALSE(state.cbxPassiveMode);

  // No listed profile selected: the fields are cleared, passive mode stays.
  state.cmbProfileNameIndex = -1;
  state.cbxPassiveMode = true;
  LoadProfile(state, *store);
  EXPECT_EQ(state.edtHostName, "");
  EXPECT_EQ(state.edtPassword, "");
  EXPECT_TRUE(state.cbxPassiveMode);

  // Saving an existing name in another case does not add it twice.
  state.cmbProfileName = "MID";
  FillPanel("new");
  SaveProfile(state, *store);
  EXPECT_EQ(state.cmbProfileNameItems.size(), 3u);
  state.cmbProfileName = "";
  // An empty profile name makes SaveProfile return false.
  EXPECT_FALSE(SaveProfile(state, *store));
  state.cmbProfileName = "bad\nname]";
  // A name with a line break or ']' is refused too; the section is named Ftp_ plus the name, and
  // such a name would not fit an INI section header.
  EXPECT_FALSE(SaveProfile(state, *store));
}

// With remember off, saving keeps the earlier scrambled "pw-site" in the store instead of writing
// the changed panel password, and loading leaves the panel's password empty while the other fields
// still load.
TEST_F(ProfilesFixture, PasswordsNotRememberedStayOutOfThePanelAndUntouchedInTheStore) {
  state.cbxRememberPassword = true;
  state.cmbProfileName = "site";
  FillPanel("site");
  SaveProfile(state, *store);
  state.cbxRememberPassword = false;
  state.edtPassword = "changed";
  SaveProfile(state, *store);
  EXPECT_EQ(UnscramblePassword(store->ReadString("Ftp_site", "Password", "")), "pw-site");
  Pick("site");
  EXPECT_EQ(state.edtPassword, "");
  EXPECT_EQ(state.edtHostName, "site");
}

// Renaming "home" to "WORK" collides with "work" because names match without regard to case; the
// two inputs and answers serve two attempts, the first declined and the second confirmed.
TEST_F(ProfilesFixture, RenameOntoAnotherProfileAsksBeforeReplacingIt) {
  TScriptedUserInterface ui;
  for (const char* name : {"home", "work"}) {
    state.cmbProfileName = name;
    FillPanel(name);
    SaveProfile(state, *store);
  }
  Pick("home");
  ui.inputs = {std::string("WORK"), std::string("WORK")};
  ui.answers = {TAnswer::No, TAnswer::Yes};
  EXPECT_FALSE(RenameProfile(state, *store, ui));
  // The question names the existing profile as stored, "work", not the typed "WORK".
  EXPECT_EQ(ui.questions.back(), "The profile \"work\" already exists. Replace it?");
  EXPECT_EQ(state.cmbProfileNameItems, (std::vector<std::string>{"home", "work"}));
  EXPECT_EQ(store->ReadString("Ftp_work", "Host", ""), "work");

  // The confirmed rename replaces "work": the list holds only the new spelling, and its section
  // carries home's host.
  ASSERT_TRUE(RenameProfile(state, *store, ui));
  EXPECT_EQ(state.cmbProfileNameItems, std::vector<std::string>{"WORK"});
  EXPECT_EQ(store->ReadString("Ftp_WORK", "Host", ""), "home");
}

TEST_F(ProfilesFixture, RenameMovesValuesAndDeleteKeepsThePanel) {
  TScriptedUserInterface ui;
  state.cbxRememberPassword = false;
  // The password is written straight into the store before a save with remember off, so the
  // profile has a stored password the panel does not hold.
  store->WriteString("Ftp_old", "Password", ScramblePassword("kept"));
  state.cmbProfileName = "old";
  FillPanel("old");
  SaveProfile(state, *store);

  // Each RenameProfile call takes the next input: the unchanged name returns false, a cancelled
  // prompt (nullopt) returns false, and only a new name renames.
  ui.inputs.push_back(std::string("old"));  // unchanged name: nothing happens
  EXPECT_FALSE(RenameProfile(state, *store, ui));
  ui.inputs.push_back(std::nullopt);  // cancelled
  EXPECT_FALSE(RenameProfile(state, *store, ui));
  ui.inputs.push_back(std::string("new"));
  ASSERT_TRUE(RenameProfile(state, *store, ui));
  EXPECT_EQ(state.cmbProfileNameItems, std::vector<std::string>{"new"});
  EXPECT_EQ(state.cmbProfileName, "new");
  // The old section is gone: the read falls back to its default "gone".
  EXPECT_EQ(store->ReadString("Ftp_old", "Host", "gone"), "gone");
  EXPECT_EQ(store->ReadString("Ftp_new", "Host", ""), "old");
  // A password that is not remembered from the panel moves with the profile.
  EXPECT_EQ(UnscramblePassword(store->ReadString("Ftp_new", "Password", "")), "kept");

  // With a profile selected the menu offers removal.
  EXPECT_TRUE(ProfileMenuState(state).remove);
  // The first delete is declined and returns false; the second is confirmed and removes the
  // section and the list entry.
  ui.answers.push_back(TAnswer::No);
  EXPECT_FALSE(DeleteProfile(state, *store, ui));
  ui.answers.push_back(TAnswer::Yes);
  ASSERT_TRUE(DeleteProfile(state, *store, ui));
  EXPECT_EQ(ui.questions.back(), "Are you sure you want to delete the profile \"new\"?");
  EXPECT_TRUE(state.cmbProfileNameItems.empty());
  EXPECT_EQ(state.cmbProfileNameIndex, -1);
  EXPECT_EQ(store->ReadString("Ftp_new", "Host", "gone"), "gone");
  EXPECT_EQ(state.edtHostName, "old");  // the panel keeps its values
  // With the list empty and nothing selected, the menu offers neither save nor rename.
  auto menu = ProfileMenuState(state);
  EXPECT_FALSE(menu.save);
  EXPECT_FALSE(menu.rename);
}

// Simulates a program end and restart: SaveFtpProfiles records the profile in use, the store is
// reopened, and LoadFtpProfiles on a fresh state must rebuild the sorted list and reload that
// profile.
TEST_F(ProfilesFixture, ProgramEndAndStartRoundTrip) {
  state.cbxRememberPassword = true;
  state.cmbProfileName = "beta";
  FillPanel("beta");
  SaveProfile(state, *store);
  state.cmbProfileName = "Alpha";
  FillPanel("alpha");
  SaveProfile(state, *store);

  // A profile in use: it is selected and loaded at the next start.
  SaveFtpProfiles(state, *store);
  store.reset();
  store = Open();
  TWindowState next;
  // Remember is turned on before loading, since with it off loading leaves the password field
  // empty.
  next.cbxRememberPassword = true;
  LoadFtpProfiles(next, *store);
  EXPECT_EQ(next.cmbProfileNameItems, (std::vector<std::string>{"Alpha", "beta"}));
  EXPECT_EQ(next.cmbProfileName, "Alpha");
  EXPECT_EQ(next.cmbProfileNameIndex, 0);
  EXPECT_EQ(next.edtHostName, "alpha");
  EXPECT_EQ(next.edtPassword, "pw-alpha");

  // No profile in use: the panel's values are the defaults, password scrambled.
  next.cmbProfileName.clear();
  next.cmbProfileNameIndex = -1;
  next.edtHostName = "plain.example.com";
  next.edtPassword = "default-pw";
  // With no profile selected, the panel values themselves are saved as defaults under the
  // FtpProfiles section.
  SaveFtpProfiles(next, *store);
  EXPECT_EQ(store->ReadString("FtpProfiles", "DefaultPassword", ""),
            ScramblePassword("default-pw"));
  store.reset();
  store = Open();
  TWindowState third;
  // The list still has both profiles but none is selected, and the panel is filled from the
  // defaults, including the media folder that came from profile "Alpha".
  LoadFtpProfiles(third, *store);
  EXPECT_EQ(third.cmbProfileNameItems.size(), 2u);
  EXPECT_EQ(third.cmbProfileNameIndex, -1);
  EXPECT_EQ(third.edtHostName, "plain.example.com");
  EXPECT_EQ(third.edtPassword, "default-pw");
  EXPECT_EQ(third.edtMediaFolder, "www/img");
}

// A confirmed certificate fingerprint belongs to the profile of its host:
// found by the host however it is written, kept through a rename, dropped
// when the profile is saved with another host.
TEST_F(ProfilesFixture, FingerprintFollowsTheProfileOfItsHost) {
  const std::string fingerprint = "AB:CD";
  state.cbxRememberPassword = true;
  for (const char* name : {"site", "other"}) {
    state.cmbProfileName = name;
    FillPanel(std::string("ftpes://") + name + ".example.com/www");
    ASSERT_TRUE(SaveProfile(state, *store));
  }
  // Storing returns false for a host that no saved profile uses.
  EXPECT_FALSE(StoreFingerprintForHost(state, *store, "ftpes://nowhere.example.com", fingerprint));
  ASSERT_TRUE(StoreFingerprintForHost(state, *store, "ftpes://site.example.com", fingerprint));
  EXPECT_EQ(store->ReadString("Ftp_site", "Fingerprint", ""), fingerprint);
  // The lookup matches scheme and host without regard to case and ignores any path, but a
  // different scheme counts as another host.
  struct TCase {
    const char* host;
    const char* expected;
  } cases[] = {
      {"ftpes://site.example.com", "AB:CD"},
      {"FTPES://Site.Example.com/other/path", "AB:CD"},
      {"site.example.com", ""},         // plain FTP is another host
      {"ftps://site.example.com", ""},  // and so is implicit TLS
      {"ftpes://other.example.com", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(StoredFingerprintForHost(state, *store, c.host), c.expected) << c.host;
  }

  Pick("site");
  TScriptedUserInterface ui;
  ui.inputs = {"renamed"};
  ASSERT_TRUE(RenameProfile(state, *store, ui));
  EXPECT_EQ(store->ReadString("Ftp_renamed", "Fingerprint", ""), fingerprint);
  EXPECT_EQ(StoredFingerprintForHost(state, *store, "ftpes://site.example.com"), fingerprint);

  // Saved with the same host the fingerprint stays; with another it goes.
  state.edtUserId = "someone-else";
  // Only the user changes here, so the host still matches and the fingerprint survives the save.
  ASSERT_TRUE(SaveProfile(state, *store));
  EXPECT_EQ(store->ReadString("Ftp_renamed", "Fingerprint", ""), fingerprint);
  // A new host clears the stored fingerprint on the next save.
  state.edtHostName = "ftpes://moved.example.com";
  ASSERT_TRUE(SaveProfile(state, *store));
  EXPECT_EQ(store->ReadString("Ftp_renamed", "Fingerprint", ""), "");
}

// The SFTP host text carries a user and a port; lookups match it ignoring case and path, and a
// plain FTP profile on the same server name does not match.
TEST_F(ProfilesFixture, SftpKeyFileFollowsTheProfileOfItsHostAndSurvivesARename) {
  for (const char* name : {"ssh", "ftp"}) {
    state.cmbProfileName = name;
    FillPanel(std::string(name) == "ssh" ? "sftp://ann@site.example.com:2222/www"
                                         : "site.example.com");
    ASSERT_TRUE(SaveProfile(state, *store));
  }
  // No profile has this host, so StoreKeyFileForHost returns false.
  EXPECT_FALSE(StoreKeyFileForHost(state, *store, "sftp://nowhere.example.com", "/k"));
  ASSERT_TRUE(StoreKeyFileForHost(state, *store, "sftp://ann@site.example.com:2222", "/keys/id"));
  EXPECT_EQ(StoredKeyFileForHost(state, *store, "SFTP://ann@Site.example.com:2222/other"),
            "/keys/id");
  EXPECT_EQ(StoredKeyFileForHost(state, *store, "site.example.com"), "");

  Pick("ssh");
  TScriptedUserInterface ui;
  ui.inputs = {"moved"};
  ASSERT_TRUE(RenameProfile(state, *store, ui));
  EXPECT_EQ(store->ReadString("Ftp_moved", "KeyFile", ""), "/keys/id");
  // An empty name removes it.
  ASSERT_TRUE(StoreKeyFileForHost(state, *store, "sftp://ann@site.example.com:2222", ""));
  EXPECT_EQ(StoredKeyFileForHost(state, *store, "sftp://ann@site.example.com:2222"), "");
}

// The settings file says beside every stored password that it is only
// scrambled.
TEST_F(ProfilesFixture, StoredPasswordsCarryTheScramblerNote) {
  state.cbxRememberPassword = true;
  state.cmbProfileName = "site";
  FillPanel("site.example.com");
  ASSERT_TRUE(SaveProfile(state, *store));
  // The note is stored under PasswordNote in the same section as the scrambled password.
  EXPECT_EQ(store->ReadString("Ftp_site", "PasswordNote", ""), kPasswordNote);
  state.edtPassword.clear();
  // Saving with an empty password clears the note as well, so the note is written only beside a
  // stored password.
  ASSERT_TRUE(SaveProfile(state, *store));
  EXPECT_EQ(store->ReadString("Ftp_site", "PasswordNote", ""), "");

  state.cmbProfileName.clear();
  FillPanel("panel.example.com");
  // With no profile name the panel values go to the defaults, and the default password gets its
  // own DefaultPasswordNote.
  SaveFtpProfiles(state, *store);
  EXPECT_EQ(store->ReadString("FtpProfiles", "DefaultPasswordNote", ""), kPasswordNote);
  EXPECT_NE(std::string(kPasswordNote).find("not encrypted"), std::string::npos);
}

}  // namespace
}  // namespace pictavo
