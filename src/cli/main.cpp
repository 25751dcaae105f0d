// pictavo-cli: the headless front end of Pictavo.

#include <clocale>
#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "pictavo_version.h"
#include "platform/allocator_tuning.h"
#include "platform/errors.h"
#include "publish/ftp_profiles.h"
#include "publish/secret_store.h"

namespace {

// One example for each command, shown under --help.
constexpr const char* kExamples =
    "Examples:\n"
    "  pictavo-cli info holiday/*.jpg\n"
    "      type, size and dimensions of every JPEG picture of holiday/\n"
    "  pictavo-cli thumbs ~/Pictures/Trip Thumbnails.MaxWidth=200\n"
    "      thumbnails at most 200 pixels wide of the pictures of a folder\n"
    "  pictavo-cli build --album \"Demo Default\"\n"
    "      the sample album from the sample pictures; the contents page is the last line\n"
    "  pictavo-cli resume ~/Documents/Pictavo/Albums/Trip/index.ftp\n"
    "      sends what an interrupted upload left\n"
    "\n"
    "pictavo-cli COMMAND --help shows the options of a command; man pictavo-cli tells more.";

}  // namespace

int main(int argc, char** argv) {
  // The C library takes its locale from the environment rather than staying on the "C" locale.
  std::setlocale(LC_ALL, "");
  pictavo::TuneAllocatorForPictures();
  // Profiles whose password the desktop's secret service keeps are read from it.
  pictavo::TSecretStore secrets;
  // Only the address of secrets is handed over. It stays valid because the commands run inside
  // app.parse, before main returns.
  pictavo::SetProfileSecretStore(&secrets);
  CLI::App app{"Pictavo: turns a folder of pictures into a web photo album."};
  app.set_version_flag("--version",
                       std::string(PICTAVO_VERSION_TEXT) + " (commit " + PICTAVO_COMMIT + ")");
  app.footer(kExamples);
  // Giving no command, or more than one, makes parse throw a ParseError.
  app.require_subcommand(1);
  // The registered command callbacks set exit_code by reference; it is returned only when parsing
  // succeeded.
  int exit_code = 0;
  pictavo::cli::RegisterInfoCommand(app, exit_code);
  pictavo::cli::RegisterThumbsCommand(app, exit_code);
  pictavo::cli::RegisterBuildCommand(app, exit_code);
  pictavo::cli::RegisterResumeCommand(app, exit_code);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, version or error text. --help and --version give 0, and every
    // other parse error is mapped to 2.
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    // Exceptions thrown by a command's callback end the program with status 1.
    std::cerr << "pictavo-cli: " << e.what() << "\n";
    return 1;
  }
  return exit_code;
}
