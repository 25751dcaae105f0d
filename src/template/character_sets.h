#pragma once
// The character sets the album's character-set box offers: the text the box
// shows and the name the character set field writes into the pages.
#include <string_view>

namespace pictavo {

struct TCharacterSet {
  std::string_view item;  // the box text
  std::string_view name;  // the field value ("" for "[Omit]")
};

// In box order, "[Omit]" first.
inline constexpr TCharacterSet kCharacterSets[] = {
    {"[Omit]", ""},
    {"Default encoding", "UTF-8"},
    {"Latin 1 (Western/West European)", "ISO-8859-1"},
    {"Latin 2 (Central and East European)", "ISO-8859-2"},
    {"Latin 3 (South European, Maltese and Esperanto)", "ISO-8859-3"},
    {"Latin 4 (North European)", "ISO-8859-4"},
    {"Latin/Cyrillic (Slavic languages)", "ISO-8859-5"},
    {"Latin/Arabic", "ISO-8859-6"},
    {"Latin/Greek (modern Greek)", "ISO-8859-7"},
    {"Latin/Hebrew (Hebrew and Yiddish)", "ISO-8859-8"},
    {"Latin 5 (Turkish)", "ISO-8859-9"},
    {"Latin 6 (Nordic: S\u00e1mi, Inuit, Icelandic)", "ISO-8859-10"},
    {"Latin/Thai", "ISO-8859-11"},
    {"Latin 7 (Baltic Rim)", "ISO-8859-13"},
    {"Latin 8 (Celtic)", "ISO-8859-14"},
    {"Latin 9 (\"Euro\")", "ISO-8859-15"},
    {"Japanese (SHIFT_JIS)", "SHIFT_JIS"},
    {"Japanese (EUC-JP)", "EUC-JP"},
};

}  // namespace pictavo
