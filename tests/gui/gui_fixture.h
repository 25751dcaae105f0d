#pragma once
// A fresh home folder for the desktop program: HOME and the XDG folders point
// into a temporary folder, the settings store is the per-user default there
// and every question goes to a scripted interface.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <memory>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/launch.h"
#include "app/ui/main_window.h"
#include "settings/reg_or_ini.h"
#include "support/test_support.h"

// QString in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace pictavo::test {

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the store and the window and runs the start-up.
  TfrmAlbum& Start(TCommandLine command_line = {});
  // Closes the window and the store (which writes the INI file).
  void Finish();
  std::string SettingsFolder() const { return home.path() + "/.local/share/pictavo/Settings"; }
  std::string IniFile() const { return home.path() + "/.config/pictavo/pictavo.ini"; }
  template <class T>
  T* Find(const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QString Caption() const { return window->windowTitle(); }
  QString InfoText() { return Find<QLabel>("lblInfo")->text(); }

  TTempDir home;
  // What the window would have started; nothing is launched in tests.
  std::vector<TLaunch> launches;
  TScriptedUserInterface ui;
  std::unique_ptr<TRegOrIni> store;
  std::unique_ptr<TfrmAlbum> window;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace pictavo::test
