/*
 * Tests SwitchSettingsStore, which moves the stored options of a TRegOrIni between its INI file
 * and its registry file. Switching to the registry takes the profile, thumbnail and option
 * sections out of the INI file. Switching back restores them there and removes the registry file.
 * Asking for the mode already in use leaves the INI file unchanged byte for byte.
 */
#include "app/store_switch.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/file_system.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

struct StoreSwitchFixture : ::testing::Test {
  TTempDir dir;
  std::string ini = dir.file("prog/pictavo.ini");
  // Each Open makes a fresh store over the same files, so reopening shows which mode and values
  // were actually persisted.
  std::unique_ptr<TRegOrIni> Open() {
    return std::make_unique<TRegOrIni>(ini, dir.file("prog"), dir.file("config"));
  }
};

TEST_F(StoreSwitchFixture, ProfilesAndThumbnailSettingsSurviveBothWays) {
  WriteFile(ini,
            "[Application]\r\nVersion=3500\r\n[FtpProfiles]\r\nCount=1\r\nItem0=Home\r\n"
            "[Ftp_Home]\r\nHost=ftp.example.org\r\nUserId=ann\r\n"
            "[Thumbnails]\r\nMaxWidth=120\r\n[Options]\r\nShowInfoPanel=0\r\n");
  {
    auto store = Open();
    // The store is scoped to this block, so it is destroyed before the INI file is inspected.
    SwitchSettingsStore(*store, false);
    EXPECT_FALSE(store->UseIni);
  }
  // The INI file only says where the options are now.
  EXPECT_EQ(ReadFile(ini).find("ftp.example.org"), std::string::npos);
  {
    auto store = Open();
    ASSERT_FALSE(store->UseIni);
    // Every section of the INI file, the profile list included, must be readable in registry mode.
    EXPECT_EQ(store->ReadString("Ftp_Home", "Host", ""), "ftp.example.org");
    EXPECT_EQ(store->ReadString("Ftp_Home", "UserId", ""), "ann");
    EXPECT_EQ(store->ReadInteger("Thumbnails", "MaxWidth", 0), 120);
    EXPECT_EQ(store->ReadString("FtpProfiles", "Item0", ""), "Home");
    // Switching back writes the values into the INI file again and then removes the registry file.
    SwitchSettingsStore(*store, true);
    EXPECT_FALSE(FileExists(store->RegistryFileName()));
  }
  auto store = Open();
  ASSERT_TRUE(store->UseIni);
  EXPECT_EQ(store->ReadString("Ftp_Home", "Host", ""), "ftp.example.org");
  EXPECT_EQ(store->ReadInteger("Thumbnails", "MaxWidth", 0), 120);
  // A "0" stored as text reads back as false, overriding the true default.
  EXPECT_FALSE(store->ReadBool("Options", "ShowInfoPanel", true));
}

TEST_F(StoreSwitchFixture, SameModeChangesNothing) {
  WriteFile(ini, "[Application]\r\nVersion=3500\r\n[A]\r\nK=v\r\n");
  auto store = Open();
  SwitchSettingsStore(*store, true);
  // Resetting the store destroys it before the comparison, so any write made on destruction would
  // show up in the file.
  store.reset();
  EXPECT_EQ(ReadFile(ini), "[Application]\r\nVersion=3500\r\n[A]\r\nK=v\r\n");
}

}  // namespace
}  // namespace pictavo
