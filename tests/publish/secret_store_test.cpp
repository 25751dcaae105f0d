// Profile passwords in the desktop's secret service: a real keyring daemon on
// a private session bus (secret_service_helper.h), and the fall-back to the
// scrambled password in the settings file when there is no service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "publish/ftp_profiles.h"
#include "publish/secret_service_helper.h"
#include "publish/secret_store.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TScriptedUserInterface;
using test::TTempDir;

// A settings file in a temporary folder, reopened from disk on demand, and
// the upload panel.
struct TProfileBench {
  TTempDir dir;
  std::unique_ptr<TRegOrIni> store = Open();
  TWindowState state;

  std::unique_ptr<TRegOrIni> Open() {
    return std::make_unique<TRegOrIni>(dir.file("pictavo.ini"), dir.path(), dir.file("config"));
  }
  // Closes the store (writing its files) and opens it again; the text of
  // every file it wrote (the INI file, or the per-user key it chose).
  std::string Reopen() {
    store.reset();
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file()) text += test::ReadFile(entry.path().string());
    EXPECT_NE(text.find("Ftp"), std::string::npos) << "the settings were not written";
    store = Open();
    return text;
  }
  void Panel(const std::string& name, const std::string& host, const std::string& user,
             const std::string& password) {
    state.cmbProfileName = name;
    state.edtHostName = host;
    state.edtUserId = user;
    state.edtPassword = password;
    state.edtHtmlFolder = "www";
    state.cbxRememberPassword = true;
  }
  void Pick(const std::string& name) {
    state.cmbProfileNameIndex = -1;
    for (size_t i = 0; i < state.cmbProfileNameItems.size(); ++i)
      if (state.cmbProfileNameItems[i] == name) state.cmbProfileNameIndex = static_cast<int>(i);
    state.edtPassword.clear();
    LoadProfile(state, *store);
  }
};

// Names the store for the profile functions while it lives.
struct TUseSecrets {
  explicit TUseSecrets(TSecretStore* secrets) { SetProfileSecretStore(secrets); }
  ~TUseSecrets() { SetProfileSecretStore(nullptr); }
};

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TSecretStore::Built()) GTEST_SKIP() << "built without libsecret";
    const test::TSecretServiceRunner& runner = test::SharedSecretService();
    if (!runner.Unavailable().empty())
      GTEST_SKIP() << "no secret service here: " << runner.Unavailable();
    // The fall-back test may have taken the bus's name away.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", runner.BusAddress().c_str(), 1);
    // The daemon may still be putting its collection on the bus.
    for (int i = 0; i < 100 && !secrets.Available(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(secrets.Available()) << secrets.LastError();
  }

  TSecretStore secrets;
};

TEST_F(SecretServiceTest, StoresLooksUpAndClearsByProfileHostAndUser) {
  const TSecretKey key{"Home", "ftpes://home.example.org", "alice"};
  const std::string password = "p\xC3\xA4ss w=rd;\"#[x]";
  ASSERT_TRUE(secrets.Store(key, password)) << secrets.LastError();
  ASSERT_TRUE(secrets.Store({"Home", "ftpes://home.example.org", "bob"}, "bobs"));
  EXPECT_EQ(secrets.Lookup(key), password);
  // Every part of the key counts.
  EXPECT_EQ(secrets.Lookup({"Home", "ftpes://home.example.org", "bob"}), "bobs");
  EXPECT_EQ(secrets.Lookup({"Work", "ftpes://home.example.org", "alice"}), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Home", "sftp://home.example.org", "alice"}), std::nullopt);
  // Storing again replaces.
  ASSERT_TRUE(secrets.Store(key, "second"));
  EXPECT_EQ(secrets.Lookup(key), "second");
  // A second store (another connection of the same program) reads it too.
  TSecretStore other;
  EXPECT_EQ(other.Lookup(key), "second");
  EXPECT_TRUE(secrets.Clear(key));
  EXPECT_EQ(secrets.Lookup(key), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Home", "ftpes://home.example.org", "bob"}), "bobs");
  EXPECT_TRUE(secrets.Clear(key));  // nothing left to clear is no failure
  EXPECT_TRUE(secrets.Clear({"Home", "ftpes://home.example.org", "bob"}));
}

TEST_F(SecretServiceTest, ProfilesKeepPasswordsInTheServiceAndNotInTheFile) {
  TUseSecrets use(&secrets);
  TProfileBench bench;
  const std::string password = "Sup3r-Secret-pw";
  bench.Panel("Club", "ftpes://club.example.org", "carol", password);
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  SaveFtpProfiles(bench.state, *bench.store);
  std::string text = bench.Reopen();
  // The file names where the password is and holds neither it nor its
  // scrambled form.
  EXPECT_EQ(text.find(password), std::string::npos) << text;
  EXPECT_EQ(text.find(ScramblePassword(password)), std::string::npos) << text;
  EXPECT_NE(text.find(kSecretServicePasswordNote), std::string::npos) << text;
  EXPECT_EQ(bench.store->ReadString("Ftp_Club", "Password", "<none>"), "<none>");
  EXPECT_EQ(secrets.Lookup({"Club", "ftpes://club.example.org", "carol"}), password);

  // Loading (program start) and the login for the host read it back.
  TWindowState fresh;
  fresh.cbxRememberPassword = true;
  LoadFtpProfiles(fresh, *bench.store);
  EXPECT_EQ(fresh.cmbProfileName, "Club");
  EXPECT_EQ(fresh.edtPassword, password);
  auto login = StoredLoginForHost(fresh, *bench.store, "ftpes://club.example.org");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user_id, "carol");
  EXPECT_EQ(login->password, password);

  // Another user id: the password moves to the new key, the old one goes.
  bench.Panel("Club", "ftpes://club.example.org", "dave", "daves-pw");
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  EXPECT_EQ(secrets.Lookup({"Club", "ftpes://club.example.org", "carol"}), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Club", "ftpes://club.example.org", "dave"}), "daves-pw");
  // Not remembered: another host keeps the kept password under the new key.
  bench.Panel("Club", "sftp://club.example.org", "dave", "");
  bench.state.cbxRememberPassword = false;
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  EXPECT_EQ(secrets.Lookup({"Club", "ftpes://club.example.org", "dave"}), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Club", "sftp://club.example.org", "dave"}), "daves-pw");
  bench.state.cbxRememberPassword = true;

  // Renaming moves it, also when the panel does not remember it.
  TScriptedUserInterface ui;
  ui.inputs.push_back(std::string("Sports club"));
  bench.state.cbxRememberPassword = false;
  ASSERT_TRUE(RenameProfile(bench.state, *bench.store, ui));
  EXPECT_EQ(secrets.Lookup({"Club", "sftp://club.example.org", "dave"}), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Sports club", "sftp://club.example.org", "dave"}), "daves-pw");
  bench.state.cbxRememberPassword = true;
  bench.Pick("Sports club");
  EXPECT_EQ(bench.state.edtPassword, "daves-pw");

  // An empty remembered password removes it; deleting the profile too.
  bench.Panel("Sports club", "sftp://club.example.org", "dave", "");
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  EXPECT_EQ(secrets.Lookup({"Sports club", "sftp://club.example.org", "dave"}), std::nullopt);
  EXPECT_EQ(bench.store->ReadString("Ftp_Sports club", "PasswordNote", "<none>"), "<none>");
  bench.Panel("Sports club", "sftp://club.example.org", "dave", "again");
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  ui.answers.push_back(TAnswer::Yes);
  ASSERT_TRUE(DeleteProfile(bench.state, *bench.store, ui));
  EXPECT_EQ(secrets.Lookup({"Sports club", "sftp://club.example.org", "dave"}), std::nullopt);

  // The panel's defaults without a profile name go there as well.
  bench.state.cmbProfileName.clear();
  bench.Panel("", "ftp://plain.example.org", "erin", "erins-pw");
  SaveFtpProfiles(bench.state, *bench.store);
  text = bench.Reopen();
  EXPECT_EQ(text.find(ScramblePassword("erins-pw")), std::string::npos) << text;
  EXPECT_EQ(secrets.Lookup({"", "ftp://plain.example.org", "erin"}), "erins-pw");
  TWindowState again;
  LoadFtpProfiles(again, *bench.store);
  EXPECT_EQ(again.edtPassword, "erins-pw");
  // Naming a profile later drops the defaults and their password.
  bench.Panel("Named", "ftp://plain.example.org", "erin", "erins-pw");
  ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
  SaveFtpProfiles(bench.state, *bench.store);
  EXPECT_EQ(secrets.Lookup({"", "ftp://plain.example.org", "erin"}), std::nullopt);
  EXPECT_EQ(secrets.Lookup({"Named", "ftp://plain.example.org", "erin"}), "erins-pw");
  secrets.Clear({"Named", "ftp://plain.example.org", "erin"});
}

// Without a session bus there is no service: the password is kept in the
// settings file, scrambled, with the note saying it is not encrypted; and a
// profile the service kept earlier loads without a password instead of
// failing.
TEST(SecretServiceFallback, WithoutAServiceThePasswordIsScrambledWithItsNote) {
  std::string old_bus;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const bool had_bus = bus != nullptr;
  if (had_bus) old_bus = bus;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  {
    TSecretStore secrets;
    EXPECT_FALSE(secrets.Available());
    EXPECT_FALSE(secrets.LastError().empty());
    EXPECT_FALSE(secrets.Store({"p", "h", "u"}, "x"));
    EXPECT_EQ(secrets.Lookup({"p", "h", "u"}), std::nullopt);

    TUseSecrets use(&secrets);
    TProfileBench bench;
    bench.Panel("Home", "ftp://home.example.org", "alice", "alices-pw");
    ASSERT_TRUE(SaveProfile(bench.state, *bench.store));
    const std::string text = bench.Reopen();
    EXPECT_NE(text.find(ScramblePassword("alices-pw")), std::string::npos) << text;
    EXPECT_EQ(text.find("alices-pw"), std::string::npos) << text;
    EXPECT_EQ(bench.store->ReadString("Ftp_Home", "PasswordNote", ""), kPasswordNote);
    bench.Pick("Home");
    EXPECT_EQ(bench.state.edtPassword, "alices-pw");

    // A file whose password the service kept, read where there is none.
    bench.store->DeleteKey("Ftp_Home", "Password");
    bench.store->WriteString("Ftp_Home", "PasswordNote", kSecretServicePasswordNote);
    bench.Pick("Home");
    EXPECT_EQ(bench.state.edtHostName, "ftp://home.example.org");
    EXPECT_EQ(bench.state.edtPassword, "");
  }
  if (had_bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
}

}  // namespace
}  // namespace pictavo
