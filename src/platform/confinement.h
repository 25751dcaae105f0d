#pragma once
// Confinement of paths to folders: what keeps a downloaded template, a
// hand-edited resume log or a hostile file system from making the program
// publish, overwrite or send a file that is not the album's. The rules are
// written down in docs/SECURITY.md; every check of the core goes through here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Absolute form of path with every symbolic link resolved. For a path that
// does not exist (yet), the longest existing leading part is resolved and
// the rest is appended with "." and ".." resolved lexically, so a page about
// to be written is judged by the folder it will really land in. A relative
// path is taken against the current folder.
std::string RealPathOf(std::string_view path);

// True when path, after resolving symbolic links, is folder itself or lies
// below it. An empty folder contains nothing.
bool IsInsideFolder(std::string_view path, std::string_view folder);
// True when path lies inside at least one of folders (empty entries ignored).
bool IsInsideAnyFolder(std::string_view path, const std::vector<std::string>& folders);

// A name that a template, a setting or a resume log gives for a file below
// folder, resolved against folder: the full path when it stays inside folder
// (after resolving symbolic links), nullopt when it would leave it (an
// absolute path elsewhere, "..", a link pointing out) or is empty.
std::optional<std::string> ConfinedPath(std::string_view folder, std::string_view name);

// True when a single path segment is safe as a file name or extension part:
// not empty, not "." or "..", and without "/" or a NUL byte.
bool IsSafeNameSegment(std::string_view segment);

}  // namespace pictavo
