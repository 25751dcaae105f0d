/*
 * Points HOME and the three XDG folders at the temporary home for each test, saving their old
 * values so TearDown can restore or unset them, and builds the settings store and then the window
 * on it in Start. TearDown and Finish release the window before the store it was built from.
 */
#include "gui_fixture.h"

#include <cstdlib>

#include "app/startup.h"
#include "settings/program_folders.h"

namespace pictavo::test {

void GuiFixture::SetUp() {
  const std::pair<const char*, std::string> env[] = {
      {"HOME", home.path()},
      {"XDG_CONFIG_HOME", home.path() + "/.config"},
      {"XDG_DATA_HOME", home.path() + "/.local/share"},
      {"XDG_CACHE_HOME", home.path() + "/.cache"},
  };
  for (const auto& [name, value] : env) {
    const char* old = std::getenv(name);
    // An unset variable is saved as nullopt, so TearDown unsets it instead of setting it to an
    // empty string.
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  // Unanswered questions get No: nothing is saved or opened by accident.
  ui.default_answer = TAnswer::No;
}

void GuiFixture::TearDown() {
  window.reset();
  store.reset();
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

TfrmAlbum& GuiFixture::Start(TCommandLine command_line) {
  const std::string program_folder = FindProgramFolder();
  store = std::make_unique<TRegOrIni>(PrepareIniFile(std::nullopt, program_folder), program_folder);
  window = std::make_unique<TfrmAlbum>(*store, std::move(command_line), ui);
  // Launches are only recorded and reported as started, so no browser or file manager runs.
  window->SetLauncher([this](const TLaunch& launch) {
    launches.push_back(launch);
    return true;
  });
  window->StartUp();
  return *window;
}

void GuiFixture::Finish() {
  if (window) window->close();
  window.reset();
  store.reset();
}

}  // namespace pictavo::test
