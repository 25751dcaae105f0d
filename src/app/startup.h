#pragma once
// The start-up questions and the first album settings of the desktop
// program, without widgets: the window calls these once its boxes exist.
#include <optional>
#include <string>

namespace pictavo {

struct TAlbumSettingsContext;
class TRegOrIni;
class TUserInterface;

// The INI file of the --ini switch (nullopt or "" for the per-user default):
// a file that exists relative to the current folder is that file, otherwise
// the store's naming rules apply. The file's folder is created, so that the
// options of a first run on a fresh account can be saved at all.
std::string PrepareIniFile(const std::optional<std::string>& ini_switch,
                           const std::string& program_folder);

// The album settings of the sample album the first run offers.
extern const char kSampleAlbumSettings[];

enum class TFirstSettings { None, Sample, Default };

// The first album settings of a start without a settings file on the
// command line: on the first run, when the sample album's settings exist,
// the user is asked whether to open it (Yes loads it and says how to view
// it); otherwise the "Default" settings load when they exist.
TFirstSettings LoadFirstAlbumSettings(TAlbumSettingsContext& ctx, bool first_run);

// Settings written by a version before this one asked about news.
constexpr int kNewsQuestionVersion = 3200;
// The news question of the first run (or of settings older than
// kNewsQuestionVersion). Returns the new state of "Check for news every 15
// days": ticked on Yes, unchanged when not asked.
bool AskAboutNews(TUserInterface& ui, bool first_run, int settings_version, bool poll_for_news,
                  const std::string& product_name);

// --uninstall: the options go back to the INI file and the per-user registry
// settings are deleted. Errors are ignored; the program ends afterwards.
void RunUninstall(TRegOrIni& store);

}  // namespace pictavo
