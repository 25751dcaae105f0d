/*
 * Keeps named FTP profiles and the panel's default values in a settings store, and moves passwords
 * between that store and an optional secret service. The profile list lives in the window state
 * (cmbProfileNameItems, cmbProfileNameIndex, cmbProfileName). Each profile's values sit in the
 * section ProfileSection gives, while the list and the panel defaults sit in kSection.
 * LoadFtpProfiles fills the list and panel, the profile commands edit them through StorePanel and
 * SelectName, and SaveFtpProfiles writes the list back. Passwords pass through WritePassword and
 * ReadPassword, which prefer g_secrets and otherwise keep ScramblePassword's hexadecimal text
 * beside a note.
 */
#include "publish/ftp_profiles.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/case_fold.h"
#include "platform/text_lines.h"
#include "platform/user_interface.h"
#include "publish/ftp_protocol.h"
#include "publish/secret_store.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"

namespace pictavo {

namespace {

// Holds the list entries under kList and the panel defaults under the "Default..." keys, including
// the default password keys of kDefaultKeys.
constexpr const char* kSection = "FtpProfiles";
constexpr const char* kList = "Profile";

// The key is made at run time from two stored constants, the first combined
// with the second repeated.
std::array<uint8_t, 20> ScramblerKey() {
  static constexpr uint8_t kBase[20] = {0x5D, 0xA3, 0x1E, 0x77, 0xC4, 0x08, 0x9B, 0x62, 0xF1, 0x3A,
                                        0x86, 0x2F, 0xD9, 0x40, 0x6C, 0xB5, 0x13, 0xE8, 0x97, 0x25};
  static constexpr uint8_t kMix[7] = {0x3C, 0x81, 0x5A, 0xE7, 0x12, 0x9D, 0x46};
  std::array<uint8_t, 20> key{};
  // The seven-byte mix repeats across the twenty entries, so entries 0, 7 and 14 all take kMix[0],
  // and entries 6, 13 and 19 take kMix[6].
  for (size_t i = 0; i < key.size(); ++i) key[i] = kBase[i] ^ kMix[i % 7];
  return key;
}

// The name keeps the spelling of the list entry, so "site" and "Site" would name different
// sections; SelectName makes callers use the listed spelling.
std::string ProfileSection(const std::string& name) {
  return "Ftp_" + name;
}

// The name becomes part of a section name, so it must be non-empty and free of CR, LF, ']' and
// NUL.
bool ValidProfileName(const std::string& name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == ']' || c == '\0'; });
}

// Case-insensitive linear search that returns the first match, or -1 when the name is not listed.
int FindProfile(const TWindowState& state, const std::string& name) {
  for (size_t i = 0; i < state.cmbProfileNameItems.size(); ++i)
    if (EqualsNoCase(state.cmbProfileNameItems[i], name)) return static_cast<int>(i);
  return -1;
}

// True only for an index inside the list; -1 means the box may hold typed text that names no
// listed profile.
bool HasSelection(const TWindowState& state) {
  return state.cmbProfileNameIndex >= 0 &&
         static_cast<size_t>(state.cmbProfileNameIndex) < state.cmbProfileNameItems.size();
}

// Shared by every password function here; null keeps all passwords in the settings file.
TSecretStore* g_secrets = nullptr;

// Where a section keeps its password: the key of the scrambled text and of
// the note beside it.
struct TPasswordKeys {
  const char* password;
  const char* note;
};
// Used inside each profile's own section; kDefaultKeys is used inside kSection for the panel's
// default password.
constexpr TPasswordKeys kProfileKeys{"Password", "PasswordNote"};
constexpr TPasswordKeys kDefaultKeys{"DefaultPassword", "DefaultPasswordNote"};

// The note is the only record that the service holds the password, and it is matched exactly.
bool InSecretService(TRegOrIni& store, const std::string& section, TPasswordKeys keys) {
  return store.ReadString(section, keys.note, "") == kSecretServicePasswordNote;
}

// Writes a password: into the secret service when one is available (the
// file then holds only the note saying so), else scrambled into the file
// with kPasswordNote. An empty password removes both.
void WritePassword(TRegOrIni& store, const std::string& section, TPasswordKeys keys,
                   const TSecretKey& key, const std::string& password) {
  // Read before anything is written, because the branches below overwrite or delete the note.
  const bool was_in_service = InSecretService(store, section, keys);
  if (password.empty()) {
    // The service entry is cleared only when the note says it is there. The password key is left
    // empty rather than deleted.
    if (was_in_service && g_secrets != nullptr) g_secrets->Clear(key);
    store.WriteString(section, keys.password, "");
    store.DeleteKey(section, keys.note);
    return;
  }
  // A false result from Store falls through to the scrambled copy in the file.
  if (g_secrets != nullptr && g_secrets->Store(key, password)) {
    // Removes any older scrambled text; ReadPassword prefers file text and would otherwise return
    // the stale password.
    store.DeleteKey(section, keys.password);
    store.WriteString(section, keys.note, kSecretServicePasswordNote);
    return;
  }
  store.WriteString(section, keys.password, ScramblePassword(password));
  store.WriteString(section, keys.note, kPasswordNote);
}

// The password a section keeps ("" when none, or when the secret service
// that keeps it cannot be reached now).
std::string ReadPassword(TRegOrIni& store, const std::string& section, TPasswordKeys keys,
                         const TSecretKey& key) {
  const std::string scrambled = store.ReadString(section, keys.password, "");
  // A scrambled copy in the file wins over the service, and the service is asked only when the
  // file holds none.
  if (!scrambled.empty()) return UnscramblePassword(scrambled);
  if (g_secrets != nullptr && InSecretService(store, section, keys)) {
    // A failed lookup gives "", the same as no password.
    if (auto password = g_secrets->Lookup(key)) return *password;
  }
  return "";
}

// Takes the host and user id stored in the section, not the panel's values. The default section
// passes its own key names.
TSecretKey SectionKey(TRegOrIni& store, const std::string& section, const std::string& profile,
                      const char* host_key = "Host", const char* user_key = "UserId") {
  return {profile, store.ReadString(section, host_key, ""),
          store.ReadString(section, user_key, "")};
}

bool SameKey(const TSecretKey& a, const TSecretKey& b) {
  // The comparison is exact, so "Files.example" and "files.example" give different keys and lead
  // to a rekey.
  return a.profile == b.profile && a.host == b.host && a.user == b.user;
}

// Before a section gets another host or user id: a password the secret
// service keeps under the old ones moves to the new key (remember = false:
// the panel's password is not written) or is removed (remember = true: the
// panel's password is written under the new key next).
void RekeySecret(TRegOrIni& store, const std::string& section, TPasswordKeys keys,
                 const TSecretKey& old_key, const TSecretKey& new_key, bool remember) {
  // There is nothing to move without a service, when the key is unchanged, or when the password is
  // not in the service.
  if (g_secrets == nullptr || SameKey(old_key, new_key) || !InSecretService(store, section, keys))
    return;
  std::optional<std::string> password;
  // For example, with remember off and the host changed from A to B, the password is looked up
  // under (name, A, user), cleared, and written under (name, B, user); it goes scrambled into the
  // file if Store fails.
  if (!remember) password = g_secrets->Lookup(old_key);
  g_secrets->Clear(old_key);
  if (password) WritePassword(store, section, keys, new_key, *password);
}

// Removes the password a section keeps in the secret service.
void ClearSecret(TRegOrIni& store, const std::string& section, const TSecretKey& key) {
  // Reads the note of kProfileKeys, so callers must call this before the section is erased.
  if (g_secrets != nullptr && InSecretService(store, section, kProfileKeys)) g_secrets->Clear(key);
}

// Writes the panel's values into the profile's section. A fingerprint kept
// for another host is dropped.
void StorePanel(const TWindowState& state, TRegOrIni& store, const std::string& name) {
  std::string section = ProfileSection(name);
  if (HostKey(store.ReadString(section, "Host", "")) != HostKey(state.edtHostName))
    store.DeleteKey(section, "Fingerprint");
  const TSecretKey key{name, state.edtHostName, state.edtUserId};
  // Must run before Host and UserId are overwritten, because SectionKey reads the old values from
  // the store.
  RekeySecret(store, section, kProfileKeys, SectionKey(store, section, name), key,
              state.cbxRememberPassword);
  store.WriteString(section, "Host", state.edtHostName);
  store.WriteString(section, "UserId", state.edtUserId);
  // With remember off, the stored password and its note are left as they are.
  if (state.cbxRememberPassword) {
    WritePassword(store, section, kProfileKeys, key, state.edtPassword);
  }
  store.WriteBool(section, "PassiveMode", state.cbxPassiveMode);
  store.WriteString(section, "HtmlFolder", state.edtHtmlFolder);
  store.WriteString(section, "MediaFolder", state.edtMediaFolder);
}

// Adds the name to the sorted list (when missing) and selects it.
void SelectName(TWindowState& state, const std::string& name) {
  // The list is sorted after the push, so the index is searched again. A typed "Site" that matches
  // a listed "site" selects "site".
  int index = FindProfile(state, name);
  if (index < 0) {
    state.cmbProfileNameItems.push_back(name);
    SortNoCase(state.cmbProfileNameItems);
    index = FindProfile(state, name);
  }
  state.cmbProfileNameIndex = index;
  // Replaces the typed text with the listed spelling, which SaveProfile then uses as the section
  // name.
  state.cmbProfileName = state.cmbProfileNameItems[static_cast<size_t>(index)];
}

}  // namespace

void SetProfileSecretStore(TSecretStore* secrets) {
  // Only swaps the pointer; passwords already stored are not moved.
  g_secrets = secrets;
}

TSecretStore* ProfileSecretStore() {
  return g_secrets;
}

std::string ScramblePassword(const std::string& password) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto key = ScramblerKey();
  std::string text;
  text.reserve(password.size() * 2);
  for (size_t i = 0; i < password.size(); ++i) {
    // Password byte i uses key entry (i + 1) mod 20, so byte 0 uses entry 1, byte 19 uses entry 0,
    // and byte 20 uses entry 1 again. The output is twice the length of the input.
    uint8_t byte = static_cast<uint8_t>(password[i]) ^ key[(i + 1) % key.size()];
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

std::string UnscramblePassword(const std::string& scrambled) {
  auto key = ScramblerKey();
  auto value = [](char c) {
    // Digits give their value and other characters give their code minus 55: 'A' gives 10 and 'F'
    // gives 15, so "4F" gives 4 * 16 + 15 = 79.
    return c >= '0' && c <= '9' ? c - '0' : static_cast<int>(static_cast<unsigned char>(c)) - 55;
  };
  std::string password;
  password.reserve(scrambled.size() / 2);
  // Steps over pairs while two characters remain, so "ABC" yields one character and "" yields "".
  for (size_t i = 0; i + 1 < scrambled.size(); i += 2) {
    int byte = value(scrambled[i]) * 16 + value(scrambled[i + 1]);
    size_t n = i / 2;
    // The pair n uses the same key entry as ScramblePassword used for byte n. The uint8_t cast
    // keeps the low eight bits of any out-of-range sum.
    password += static_cast<char>(static_cast<uint8_t>(byte) ^ key[(n + 1) % key.size()]);
  }
  return password;
}

bool SaveProfile(TWindowState& state, TRegOrIni& store) {
  // Nothing is stored for an invalid name.
  if (!ValidProfileName(state.cmbProfileName)) return false;
  // Runs before StorePanel so the section is named with the listed spelling.
  SelectName(state, state.cmbProfileName);
  StorePanel(state, store, state.cmbProfileName);
  return true;
}

void LoadProfile(TWindowState& state, TRegOrIni& store) {
  // Without a selection the panel fields are cleared, while cbxPassiveMode and the typed name
  // stay.
  if (!HasSelection(state)) {
    state.edtHostName.clear();
    state.edtUserId.clear();
    state.edtPassword.clear();
    state.edtHtmlFolder.clear();
    state.edtMediaFolder.clear();
    return;
  }
  const std::string name =
      state.cmbProfileNameItems[static_cast<size_t>(state.cmbProfileNameIndex)];
  state.cmbProfileName = name;
  std::string section = ProfileSection(name);
  state.edtHostName = store.ReadString(section, "Host", "");
  state.edtUserId = store.ReadString(section, "UserId", "");
  // The secret key uses the host and user id just read from the section. With remember off the
  // panel password is emptied.
  state.edtPassword =
      state.cbxRememberPassword
          ? ReadPassword(store, section, kProfileKeys, {name, state.edtHostName, state.edtUserId})
          : std::string();
  // A missing key keeps the panel's current passive setting.
  state.cbxPassiveMode = store.ReadBool(section, "PassiveMode", state.cbxPassiveMode);
  state.edtHtmlFolder = store.ReadString(section, "HtmlFolder", "");
  state.edtMediaFolder = store.ReadString(section, "MediaFolder", "");
}

std::optional<TProfileLogin> StoredLoginForHost(const TWindowState& state, TRegOrIni& store,
                                                const std::string& host) {
  const std::string wanted = Trim(host);
  if (wanted.empty()) return std::nullopt;
  // The first profile in list order wins.
  for (const std::string& name : state.cmbProfileNameItems) {
    const std::string section = ProfileSection(name);
    if (!EqualsNoCase(Trim(store.ReadString(section, "Host", "")), wanted)) continue;
    TProfileLogin login;
    login.user_id = store.ReadString(section, "UserId", "");
    if (state.cbxRememberPassword) {
      login.password = ReadPassword(store, section, kProfileKeys, SectionKey(store, section, name));
    }
    return login;
  }
  return std::nullopt;
}

bool RenameProfile(TWindowState& state, TRegOrIni& store, TUserInterface& ui) {
  if (!HasSelection(state)) return false;
  const std::string old_name =
      state.cmbProfileNameItems[static_cast<size_t>(state.cmbProfileNameIndex)];
  auto answer = ui.InputText("Rename", "Enter a new name", old_name);
  // A cancel, an empty answer or an unchanged name returns false. A change of case only, such as
  // "site" to "Site", goes on and finds its own index, so no question is asked.
  if (!answer || answer->empty() || *answer == old_name) return false;
  const std::string new_name = *answer;
  if (!ValidProfileName(new_name)) return false;
  // Renaming onto another listed profile replaces it: only when the user says so.
  if (const int other = FindProfile(state, new_name);
      other >= 0 && other != state.cmbProfileNameIndex &&
      ui.Ask("The profile \"" + state.cmbProfileNameItems[static_cast<size_t>(other)] +
                 "\" already exists. Replace it?",
             false) != TAnswer::Yes)
    return false;
  // Keep the stored password when it is not remembered from the panel, and
  // the confirmed certificate.
  const TSecretKey old_key = SectionKey(store, ProfileSection(old_name), old_name);
  // Read and cleared while the old section still holds its note, host and user id, which
  // EraseSection removes next.
  const std::string old_password =
      ReadPassword(store, ProfileSection(old_name), kProfileKeys, old_key);
  ClearSecret(store, ProfileSection(old_name), old_key);
  // Host, fingerprint and key file are saved before the erase so they can be written to the new
  // section.
  const std::string old_host = store.ReadString(ProfileSection(old_name), "Host", "");
  const std::string old_fingerprint = store.ReadString(ProfileSection(old_name), "Fingerprint", "");
  const std::string old_key_file = store.ReadString(ProfileSection(old_name), "KeyFile", "");
  store.EraseSection(ProfileSection(old_name));
  state.cmbProfileNameItems.erase(state.cmbProfileNameItems.begin() + state.cmbProfileNameIndex);
  // The erase makes the old index meaningless until SelectName sets a new one.
  state.cmbProfileNameIndex = -1;
  // Searched after the old entry is gone, so a rename that only changes case finds no clash.
  int clash = FindProfile(state, new_name);
  if (clash >= 0) {
    // The other profile of that name (the user agreed to replace it).
    const std::string& other = state.cmbProfileNameItems[static_cast<size_t>(clash)];
    ClearSecret(store, ProfileSection(other), SectionKey(store, ProfileSection(other), other));
    store.EraseSection(ProfileSection(other));
    state.cmbProfileNameItems.erase(state.cmbProfileNameItems.begin() + clash);
  }
  SelectName(state, new_name);
  if (!old_key_file.empty()) store.WriteString(ProfileSection(new_name), "KeyFile", old_key_file);
  if (!old_fingerprint.empty()) {
    // Host is written with the fingerprint so StorePanel keeps the fingerprint when the panel's
    // host matches the old host, and drops it when the host differs.
    store.WriteString(ProfileSection(new_name), "Host", old_host);
    store.WriteString(ProfileSection(new_name), "Fingerprint", old_fingerprint);
  }
  // The new section holds no secret-service note yet, so RekeySecret moves nothing here; with
  // remember on, the panel password is written.
  StorePanel(state, store, new_name);
  // With remember off StorePanel wrote no password, so the old one is carried over under the new
  // name's key.
  if (!state.cbxRememberPassword && !old_password.empty()) {
    WritePassword(store, ProfileSection(new_name), kProfileKeys,
                  {new_name, state.edtHostName, state.edtUserId}, old_password);
  }
  return true;
}

bool DeleteProfile(TWindowState& state, TRegOrIni& store, TUserInterface& ui) {
  if (!HasSelection(state)) return false;
  const std::string name =
      state.cmbProfileNameItems[static_cast<size_t>(state.cmbProfileNameIndex)];
  // No is the default answer, and anything but Yes keeps the profile.
  if (ui.Ask("Are you sure you want to delete the profile \"" + name + "\"?", false) !=
      TAnswer::Yes)
    return false;
  // Cleared before the erase because ClearSecret needs the section's note, host and user id.
  ClearSecret(store, ProfileSection(name), SectionKey(store, ProfileSection(name), name));
  store.EraseSection(ProfileSection(name));
  state.cmbProfileNameItems.erase(state.cmbProfileNameItems.begin() + state.cmbProfileNameIndex);
  state.cmbProfileNameIndex = -1;
  // The panel's host, user id, password and folders keep their values.
  state.cmbProfileName.clear();
  return true;
}

TProfileMenuState ProfileMenuState(const TWindowState& state) {
  TProfileMenuState menu;
  // Save needs only typed text, while rename and delete need a listed selection.
  menu.save = !state.cmbProfileName.empty();
  menu.rename = menu.remove = HasSelection(state);
  return menu;
}

namespace {

// The profile whose fingerprint serves host: the selected one when it names
// the host, else the first listed one; "" when none does.
std::string ProfileForHost(const TWindowState& state, TRegOrIni& store, const std::string& host) {
  // Hosts are matched in HostKey form, and an empty key matches no profile.
  const std::string wanted = HostKey(host);
  if (wanted.empty()) return "";
  // The selected profile is tried first, so two profiles of one host can keep separate
  // fingerprints.
  if (HasSelection(state)) {
    const std::string& name =
        state.cmbProfileNameItems[static_cast<size_t>(state.cmbProfileNameIndex)];
    if (HostKey(store.ReadString(ProfileSection(name), "Host", "")) == wanted) return name;
  }
  for (const std::string& name : state.cmbProfileNameItems) {
    if (HostKey(store.ReadString(ProfileSection(name), "Host", "")) == wanted) return name;
  }
  return "";
}

}  // namespace

std::string StoredFingerprintForHost(const TWindowState& state, TRegOrIni& store,
                                     const std::string& host) {
  const std::string name = ProfileForHost(state, store, host);
  // An empty result means that no profile serves the host or that the profile keeps no
  // fingerprint.
  return name.empty() ? "" : store.ReadString(ProfileSection(name), "Fingerprint", "");
}

bool StoreFingerprintForHost(const TWindowState& state, TRegOrIni& store, const std::string& host,
                             const std::string& fingerprint) {
  const std::string name = ProfileForHost(state, store, host);
  if (name.empty()) return false;
  // Overwrites any fingerprint the profile already keeps.
  store.WriteString(ProfileSection(name), "Fingerprint", fingerprint);
  return true;
}

std::string StoredKeyFileForHost(const TWindowState& state, TRegOrIni& store,
                                 const std::string& host) {
  const std::string name = ProfileForHost(state, store, host);
  return name.empty() ? "" : store.ReadString(ProfileSection(name), "KeyFile", "");
}

bool StoreKeyFileForHost(const TWindowState& state, TRegOrIni& store, const std::string& host,
                         const std::string& key_file) {
  const std::string name = ProfileForHost(state, store, host);
  if (name.empty()) return false;
  // An empty path deletes the key rather than storing "".
  if (key_file.empty()) {
    store.DeleteKey(ProfileSection(name), "KeyFile");
  } else {
    store.WriteString(ProfileSection(name), "KeyFile", key_file);
  }
  return true;
}

void LoadFtpProfiles(TWindowState& state, TRegOrIni& store) {
  // Reads straight into the list, which is then cleaned and replaces itself.
  store.ReadStrings(kSection, kList, state.cmbProfileNameItems);
  // Drop empty and repeated names a hand-edited store may hold.
  std::vector<std::string> names;
  for (const std::string& name : state.cmbProfileNameItems) {
    if (name.empty()) continue;
    // Case-insensitive, keeping the first spelling seen; for example "Site", "site" gives "Site".
    bool seen = std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return EqualsNoCase(n, name); });
    if (!seen) names.push_back(name);
  }
  SortNoCase(names);
  state.cmbProfileNameItems = names;
  state.cmbProfileNameIndex = -1;
  std::string default_profile = store.ReadString(kSection, "DefaultProfile", "");
  // Matched case-insensitively. A name that is no longer listed falls back to the stored defaults.
  int index = default_profile.empty() ? -1 : FindProfile(state, default_profile);
  if (index >= 0) {
    state.cmbProfileNameIndex = index;
    state.cmbProfileName = state.cmbProfileNameItems[static_cast<size_t>(index)];
    LoadProfile(state, store);
    return;
  }
  state.cmbProfileName.clear();
  state.edtHostName = store.ReadString(kSection, "DefaultHost", "");
  state.edtUserId = store.ReadString(kSection, "DefaultUserId", "");
  // Read whatever cbxRememberPassword says, under a key with an empty profile name.
  state.edtPassword = ReadPassword(store, kSection, kDefaultKeys,
                                   SectionKey(store, kSection, "", "DefaultHost", "DefaultUserId"));
  state.edtHtmlFolder = store.ReadString(kSection, "DefaultHtmlFolder", "");
  state.edtMediaFolder = store.ReadString(kSection, "DefaultMediaFolder", "");
}

void SaveFtpProfiles(const TWindowState& state, TRegOrIni& store) {
  // The section is written anew: a default password the secret service kept
  // under other values (or no longer needed) is removed first.
  const TSecretKey key{"", state.edtHostName, state.edtUserId};
  // Read before anything is written to kSection, because the stored host and user id name the old
  // service entry.
  const TSecretKey old_key = SectionKey(store, kSection, "", "DefaultHost", "DefaultUserId");
  // The old entry goes when a profile name is in use, when the host or user id changed, or when
  // the password is empty. For example, a changed user id clears (A, u1) before WritePassword
  // stores under (A, u2).
  if (g_secrets != nullptr && InSecretService(store, kSection, kDefaultKeys) &&
      (!state.cmbProfileName.empty() || !SameKey(old_key, key) || state.edtPassword.empty()))
    g_secrets->Clear(old_key);
  // Writes the deduplicated, sorted list as it stands in the state.
  store.WriteStrings(kSection, kList, true, 0, state.cmbProfileNameItems);
  store.WriteString(kSection, "DefaultProfile", state.cmbProfileName);
  // With a profile name in use the defaults are not written, and the stored defaults keep their
  // earlier values.
  if (state.cmbProfileName.empty()) {
    store.WriteString(kSection, "DefaultHost", state.edtHostName);
    store.WriteString(kSection, "DefaultUserId", state.edtUserId);
    WritePassword(store, kSection, kDefaultKeys, key, state.edtPassword);
    store.WriteString(kSection, "DefaultHtmlFolder", state.edtHtmlFolder);
    store.WriteString(kSection, "DefaultMediaFolder", state.edtMediaFolder);
  }
}

}  // namespace pictavo
