#pragma once
// FTP profiles: named sets of upload panel values kept in the settings store
// (section "Ftp_" + name; the list and the panel defaults in "FtpProfiles"),
// and the password scrambler used for stored passwords and resume logs.
//
// The scrambler is obfuscation, not encryption: it keeps a password from
// being read at a glance in the INI file or a resume log, but anyone with the
// program can turn it back. Those files are therefore created with mode 0600,
// and every stored password has the note kPasswordNote beside it (key
// "PasswordNote", or "DefaultPasswordNote" in "FtpProfiles") so that a
// reader of the file is told as well.
//
// The desktop's secret service: when the programs name one
// (SetProfileSecretStore) and it is available, a remembered password is kept
// there instead (under the profile's name, host and user id, see
// secret_store.h); the settings file then holds no password, only the note
// kSecretServicePasswordNote. When the service is unavailable the password
// goes into the file, scrambled, as above.
//
// FTP over TLS and SFTP: a profile keeps the SHA-256 fingerprint of the
// certificate (or SSH host key) the user confirmed for its host under
// "Fingerprint"; saving the profile with another host drops it.
#include <optional>
#include <string>

namespace pictavo {

class TRegOrIni;
class TSecretStore;
class TUserInterface;
struct TWindowState;

// What the settings file says beside a scrambled password.
inline constexpr char kPasswordNote[] =
    "scrambled, not encrypted: anyone who can read this file can recover the password";

// What the settings file says where a password is kept in the secret service.
inline constexpr char kSecretServicePasswordNote[] =
    "kept in the desktop's secret service, not in this file";

// The secret service the profile functions below keep passwords in; nullptr
// (the start) keeps them in the settings file only. The store must outlive
// its use; the desktop program and the command-line program set it at
// start-up.
void SetProfileSecretStore(TSecretStore* secrets);
TSecretStore* ProfileSecretStore();

// Each byte i of the password xor key byte (i + 1) mod 20, written as two
// upper-case hexadecimal digits; "" gives "".
std::string ScramblePassword(const std::string& password);
// The reverse. Text that is not hexadecimal unscrambles to whatever its
// characters give (a digit counts its value, any other character its code
// minus 55); a last odd character is ignored. Never throws.
std::string UnscramblePassword(const std::string& scrambled);

// Stores the panel (edtHostName ... cbxPassiveMode of state) under the name
// in the profile box (cmbProfileName); a new name is added to the sorted
// list and selected. The password is written only while
// cbxRememberPassword is on. False (and nothing stored) for an empty name or
// one holding a line break or "]".
bool SaveProfile(TWindowState& state, TRegOrIni& store);
// Fills the panel from the selected profile (cmbProfileNameIndex); with none
// selected, host, user id, password and both folders are cleared.
void LoadProfile(TWindowState& state, TRegOrIni& store);
// "&Rename...": asks for a new name (input box "Rename", "Enter a new name");
// moves the stored values to it. A name another profile has is taken only
// after "The profile "name" already exists. Replace it?" is answered Yes.
// True when renamed.
bool RenameProfile(TWindowState& state, TRegOrIni& store, TUserInterface& ui);
// "&Delete...": asks "Are you sure you want to delete the profile "name"?";
// Yes erases the profile and its list entry; the panel keeps its values.
bool DeleteProfile(TWindowState& state, TRegOrIni& store, TUserInterface& ui);

// Which items of the profile box's context menu are enabled.
struct TProfileMenuState {
  bool save = false;    // "&Save": the profile box holds text
  bool rename = false;  // "&Rename...": a listed profile is selected
  bool remove = false;  // "&Delete...": a listed profile is selected
};
TProfileMenuState ProfileMenuState(const TWindowState& state);

// The user id and password the user stored for a host: those of the first
// listed profile whose host equals host (without regard to case, blanks
// around ignored); the password only while cbxRememberPassword is on.
// nullopt when no profile names that host.
struct TProfileLogin {
  std::string user_id;
  std::string password;
};
std::optional<TProfileLogin> StoredLoginForHost(const TWindowState& state, TRegOrIni& store,
                                                const std::string& host);

// The fingerprint kept for a host's certificate: that of the selected
// profile when its host matches (HostKey), else of the first listed profile
// of the host; "" when none keeps one.
std::string StoredFingerprintForHost(const TWindowState& state, TRegOrIni& store,
                                     const std::string& host);
// Keeps a confirmed fingerprint in the profile of the host (the selected one
// when its host matches, else the first listed one). False when no profile
// names the host: the fingerprint then lasts only for the running upload.
bool StoreFingerprintForHost(const TWindowState& state, TRegOrIni& store, const std::string& host,
                             const std::string& fingerprint);

// SFTP: a profile may name the private key file its host is logged in with
// ("KeyFile"; the settings file holds the key's path, never the key). The
// key file of the profile that serves the host as for the fingerprint; ""
// when none names one. Renaming a profile keeps it.
std::string StoredKeyFileForHost(const TWindowState& state, TRegOrIni& store,
                                 const std::string& host);
// Names the key file in the profile of the host ("" removes it). False when
// no profile names the host.
bool StoreKeyFileForHost(const TWindowState& state, TRegOrIni& store, const std::string& host,
                         const std::string& key_file);

// Program start (with the program options): reads the profile list and
// either selects and loads "DefaultProfile" or fills the panel from the
// stored defaults.
void LoadFtpProfiles(TWindowState& state, TRegOrIni& store);
// Program end: writes the list (section "FtpProfiles" erased first),
// "DefaultProfile", and the panel defaults when no profile name is in use.
void SaveFtpProfiles(const TWindowState& state, TRegOrIni& store);

}  // namespace pictavo
