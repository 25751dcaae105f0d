// The desktop program's command line: the input is split at NUL bytes into
// arguments. Whatever they hold, the parser must keep every name that is not a
// switch (an absolute path above all) as a file, unchanged and in order; never
// invent a file; clean a --dir value; and take --uninstall only when alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

constexpr size_t kMaxInput = 4096;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> SplitArgs(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  return args;
}

// True when part is a subsequence of whole.
bool InOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& w : whole)
    if (at < part.size() && part[at] == w) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::vector<std::string> args = SplitArgs(data, size);
  const pictavo::TCommandLine c = pictavo::ParseCommandLine(args);

  // Files come from the arguments, unchanged and in their order; switches the
  // program does not know are set aside, not dropped into the file list.
  Check(InOrder(c.files, args));
  Check(InOrder(c.ignored, args));
  Check(c.files.size() + c.ignored.size() <= args.size());
  for (const std::string& f : c.files) Check(!f.empty());

  // A name that does not begin with "-" is always a file, and so is every
  // argument after "--".
  std::vector<std::string> expected;
  bool after_dashes = false;
  for (const std::string& a : args) {
    if (!after_dashes && a == "--") {
      after_dashes = true;
      continue;
    }
    if (!a.empty() && (after_dashes || a[0] != '-' || a.size() == 1)) expected.push_back(a);
  }
  Check(InOrder(expected, c.files));
  for (const std::string& a : args)
    if (!a.empty() && a[0] == '/')
      Check(std::find(c.files.begin(), c.files.end(), a) != c.files.end());

  // A --dir value loses blanks and quotes around it and a trailing "/".
  if (c.dir && !c.dir->empty()) {
    const std::string& d = *c.dir;
    for (char edge : {d.front(), d.back()}) Check(edge != ' ' && edge != '\t' && edge != '"');
    Check(d.size() == 1 || d.back() != '/');
  }

  // --uninstall acts only as the one and only argument.
  if (c.uninstall) Check(args.size() == 1 && c.files.empty() && c.ignored.empty());

  // The files parsed again after "--" come back the same.
  std::vector<std::string> again{"--"};
  again.insert(again.end(), c.files.begin(), c.files.end());
  const pictavo::TCommandLine c2 = pictavo::ParseCommandLine(again);
  Check(c2.files == c.files && c2.ignored.empty() && !c2.dir && !c2.ini);
  return 0;
}
