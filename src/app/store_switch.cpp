/*
 * Moves the settings to the other back end. The old values are read while the store still points
 * at them, SetUseIni then switches, and each value is rewritten through the new back end.
 */
#include "app/store_switch.h"

#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "settings/ini_data.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

void SwitchSettingsStore(TRegOrIni& store, bool use_ini) {
  if (use_ini == store.UseIni) return;
  TIniData old_values;
  if (store.UseIni) {
    store.Open();
    old_values = store.IniFile->Data();
  } else if (auto text = TryReadFileBytes(store.RegistryFileName())) {
    old_values.Parse(*text);
  }
  store.SetUseIni(use_ini);
  for (const std::string& section : old_values.SectionNames()) {
    if (EqualsNoCase(section, "Application")) continue;
    for (const std::string& key : old_values.Keys(section)) {
      if (auto value = old_values.Value(section, key)) store.WriteString(section, key, *value);
    }
  }
}

}  // namespace pictavo
