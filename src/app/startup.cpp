/*
 * Carries out the start-up steps of the desktop program: preparing the INI file, choosing the
 * first album settings, the news question and the uninstall cleanup. The functions share no state
 * other than kSampleAlbumSettings. LoadFirstAlbumSettings both checks for the sample's file and
 * loads it.
 */
#include "app/startup.h"

#include "app/album_settings.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/album_settings_file.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

const char kSampleAlbumSettings[] = "Demo Default";

std::string PrepareIniFile(const std::optional<std::string>& ini_switch,
                           const std::string& program_folder) {
  std::string value = ini_switch.value_or("");
  // Only an existing file is made absolute. Any other name goes to ResolveIniFileName as it was
  // typed.
  if (!value.empty() && FileExists(AbsolutePath(value))) value = AbsolutePath(value);
  const std::string path = ResolveIniFileName(value, program_folder);
  // A bare file name has no folder part, so no folder is created for it.
  if (!FolderPart(path).empty()) ForceFolders(FolderPart(path));
  return path;
}

TFirstSettings LoadFirstAlbumSettings(TAlbumSettingsContext& ctx, bool first_run) {
  const std::string& folder = ctx.folders.SettingsFolder;
  // An empty settings folder skips both checks, which gives None.
  if (first_run && !folder.empty() &&
      FileExists(ResolveSettingsPath(kSampleAlbumSettings, folder, "alb", true))) {
    if (ctx.ui.Ask("Welcome to " + ctx.product_name +
                       "!\r\n\r\nWould you like to open a sample photo album?",
                   false) == TAnswer::Yes) {
      LoadAlbumSettings(ctx, kSampleAlbumSettings);
      ctx.ui.ShowMessage("Click on the Quick Build button to view it in your Web browser...");
      return TFirstSettings::Sample;
    }
  }
  // This is also reached when the user answers No to the sample, so declining falls through to the
  // Default settings.
  if (!folder.empty() && FileExists(ResolveSettingsPath("Default", folder, "alb", true))) {
    LoadAlbumSettings(ctx);
    return TFirstSettings::Default;
  }
  return TFirstSettings::None;
}

bool AskAboutNews(TUserInterface& ui, bool first_run, int settings_version, bool poll_for_news,
                  const std::string& product_name) {
  // The question is asked only on the first run or when the stored version is below 3200. For
  // example, settings from version 3100 are asked again.
  if (!first_run && settings_version >= kNewsQuestionVersion) return poll_for_news;
  const TAnswer a = ui.Ask(product_name +
                               " can regularly check the Internet for updates and announcements. "
                               "No information about you or your computer will be revealed "
                               "during this operation.\r\n\r\nWould you like to enable this "
                               "feature?",
                           false);
  // Any answer other than Yes keeps the previous state rather than clearing it.
  return a == TAnswer::Yes ? true : poll_for_news;
}

void RunUninstall(TRegOrIni& store) {
  try {
    store.SetUseIni(true);
    store.DeleteRegistryKey();
  } catch (const std::exception&) {
    // Uninstalling ends the program whatever happens.
  }
}

}  // namespace pictavo
