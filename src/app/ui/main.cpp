// pictavo: the desktop program.
//   pictavo [--ini=FILE] [--dir=FOLDER] [--uninstall] [--no-news] [FILE...]
// --help and --version print and end without a display.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/main_window_model.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "app/ui/make_album_page.h"
#include "app/ui/qt_user_interface.h"
#include "pictavo_version.h"
#include "platform/allocator_tuning.h"
#include "publish/ftp_profiles.h"
#include "publish/secret_store.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"

namespace {

std::vector<std::string> ArgumentsAfterProgram(const QStringList& args) {
  std::vector<std::string> result;
  for (qsizetype i = 1; i < args.size(); ++i) result.push_back(args[i].toStdString());
  return result;
}

// With PICTAVO_SCREENSHOTS set to a folder, the program saves a picture of
// the window with each tab active there once it has started, and ends.
void SaveScreenshots(pictavo::TfrmAlbum& window, const QString& folder) {
  using namespace pictavo;
  QDir().mkpath(folder);
  int n = 0;
  for (int tag = 1; tag <= kTabCount; ++tag) {
    const auto t = static_cast<TTabTag>(tag);
    if (t == TTabTag::TemplateEditor) continue;  // hidden until a template is edited
    window.SetActiveTab(t);
    QApplication::processEvents();
    QString name = QString::fromStdString(TabCaption(t, TTabView{}));
    name.remove(QLatin1Char('&'));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder).arg(++n).arg(name.toLower()));
  }
  // The make album tab after a build of the sample album, and its upload panel.
  auto save = [&window, &folder, &n](const char* name) {
    QApplication::processEvents();
    window.grab().save(
        QStringLiteral("%1/%2-%3.png").arg(folder).arg(++n).arg(QLatin1String(name)));
  };
  window.SetActiveTab(TTabTag::MakeAlbum);
  window.MakeAlbum().BuildAlbum(false);
  save("make-album-built");
  window.MakeAlbum().ShowUploadPanel(true);
  save("upload-panel");
  window.MakeAlbum().ShowUploadPanel(false);
  // The template of the sample album in the built-in editor.
  if (auto* edit = window.findChild<QPushButton*>(QStringLiteral("btnEditTemplate"))) {
    edit->click();
    save("template-editor");
  }
  window.SetActiveTab(TTabTag::MainSettings);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pictavo;
  TuneAllocatorForPictures();
  const char kProduct[] = "Pictavo";
  {
    std::vector<std::string> raw(argv + 1, argv + argc);
    const TCommandLine early = ParseCommandLine(raw);
    if (early.help) {
      std::cout << CommandLineUsage("pictavo");
      return 0;
    }
    if (early.version) {
      std::cout << PICTAVO_VERSION_TEXT << " (commit " << PICTAVO_COMMIT << ")\n";
      return 0;
    }
  }

  QApplication app(argc, argv);
  // Upload profiles keep passwords in the desktop's secret service when it is there.
  TSecretStore secrets;
  SetProfileSecretStore(&secrets);
  QApplication::setApplicationName(QString::fromLatin1(kProduct));
  QApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
  // The desktop entry's id: the window gets its icon and name from it.
  QApplication::setDesktopFileName(QStringLiteral("org.pictavo.Pictavo"));
  // Qt's own switches (-platform ...) are gone from the list by now.
  TCommandLine command_line = ParseCommandLine(ArgumentsAfterProgram(QApplication::arguments()));

  try {
    const std::string program_folder = FindProgramFolder();
    TRegOrIni store(PrepareIniFile(command_line.ini, program_folder), program_folder);
    if (command_line.uninstall) {
      RunUninstall(store);
      return 0;
    }
    TQtUserInterface ui(kProduct);
    int result = 0;
    {
      TfrmAlbum window(store, command_line, ui, kProduct);
      ui.SetWindow(&window, window.statusBar());
      QApplication::setApplicationDisplayName(QString::fromLatin1(kLoadingCaption));
      const QString screenshots = qEnvironmentVariable("PICTAVO_SCREENSHOTS");
      QTimer::singleShot(0, &window, [&window, screenshots] {
        window.StartUp();
        QApplication::setApplicationDisplayName(QString());
        if (!screenshots.isEmpty()) {
          SaveScreenshots(window, screenshots);
          window.close();
        }
      });
      result = QApplication::exec();
      ui.SetWindow(nullptr, nullptr);
    }
    return result;
  } catch (const std::exception& e) {
    std::cerr << "pictavo: " << e.what() << "\n";
    return 1;
  }
}
