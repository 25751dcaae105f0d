/*
 * Carries out a launch decision. An address goes to the desktop's opener, and a program starts
 * detached with its argument list and working folder. A launch of kind None starts nothing.
 */
#include "app/ui/launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace pictavo {

bool RunLaunch(const TLaunch& launch, const std::string& working_folder) {
  switch (launch.kind) {
    case TLaunch::TKind::None:
      return false;
    case TLaunch::TKind::Opener:
      return QDesktopServices::openUrl(QUrl(QString::fromStdString(launch.address)));
    case TLaunch::TKind::Program: {
      QStringList args;
      for (const std::string& a : launch.args) args << QString::fromStdString(a);
      return QProcess::startDetached(QString::fromStdString(launch.program), args,
                                     QString::fromStdString(working_folder));
    }
  }
  // Reached only for a kind value outside the cases above.
  return false;
}

}  // namespace pictavo
