#pragma once
// Section "Thumbnails" of the settings store: the thumbnail generator's
// conversion settings and the layout of its window. The desktop window and
// pictavo-cli's "thumbs" command read the same keys.
#include <string>

#include "imaging/thumbnails.h"
#include "settings/setting_values.h"

namespace pictavo {

class TRegOrIni;

inline constexpr char kThumbnailsSection[] = "Thumbnails";

// The window's own keys of the section.
struct TThumbnailWindowSettings {
  TPlacement Window;          // "Window"
  bool WindowStored = false;  // a placement was read
  bool Maximized = false;     // written: only the state of a maximised window
  int FilesViewStyle = 2;     // 0 large icons, 1 small icons, 2 list, 3 details
  int FilesArrangeIcons = 1;  // 1 name, 2 size, 3 type, 4 date; negative: descending
  int SplitterPos = 0;        // height of the folder tree; 0: not stored
};

// Reads the section in the order of its keys; a missing or unreadable key
// keeps the value the caller gave (the file type choice starts at 0). "FilterIndex" and
// "ResizeAlgorithm" are read only from settings written after version 3000 (older ones give 0 and
// -1); below version 3500 a stored algorithm 10 meant lossless. An
// algorithm outside -1..12 reads as smart.
void ReadThumbnailSettings(TRegOrIni& store, TThumbnailSettings& settings,
                           TThumbnailWindowSettings* window = nullptr);

// Writes every key (window keys only when window is given). A maximised
// window stores only its state and keeps the normal bounds stored before.
void WriteThumbnailSettings(TRegOrIni& store, const TThumbnailSettings& settings,
                            const TThumbnailWindowSettings* window = nullptr);

// The first look-in folder: the stored one while it is an existing folder,
// else the user's pictures folder, else the documents folder, else home.
std::string ThumbnailStartFolder(const std::string& stored_folder);

}  // namespace pictavo
