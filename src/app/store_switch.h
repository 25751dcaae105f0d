#pragma once
// "Store options in Registry": moving the program's settings between the INI
// file and the per-user registry file. Every section moves along (FTP
// profiles, thumbnail settings, the information box ...), not only what the
// options save writes again afterwards.
namespace pictavo {

class TRegOrIni;

// Switches store to the INI file (use_ini) or the registry file, carrying
// every value of the old back end over, except the "Application" section
// that belongs to the INI file itself. Raises what the store raises.
void SwitchSettingsStore(TRegOrIni& store, bool use_ini);

}  // namespace pictavo
