#include "builder/page_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/case_fold.h"
#include "platform/text_encoding.h"

namespace pictavo {

namespace {

// An iconv conversion descriptor that closes itself.
class TIconv {
 public:
  explicit TIconv(const std::string& to) : cd_(iconv_open(to.c_str(), "UTF-8")) {}
  ~TIconv() {
    if (valid()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool IsUtf8CharSet(std::string_view charset) {
  return charset.empty() || EqualsNoCase(charset, "UTF-8") || EqualsNoCase(charset, "UTF8");
}

bool CanEncodePages(const std::string& charset) {
  return IsUtf8CharSet(charset) || TIconv(charset).valid();
}

std::string EncodePageText(std::string_view utf8, const std::string& charset) {
  if (IsUtf8CharSet(charset)) return std::string(utf8);
  TIconv conv(charset);
  if (!conv.valid()) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  // Converts text into out as far as it goes; the position of the first
  // character that cannot be converted, or text.size().
  auto convert = [&](std::string_view text) {
    char buffer[4096];
    size_t pos = 0;
    while (pos < text.size()) {
      char* in = const_cast<char*>(text.data() + pos);
      size_t in_left = text.size() - pos;
      char* dest = buffer;
      size_t dest_left = sizeof buffer;
      const size_t done = iconv(conv.get(), &in, &in_left, &dest, &dest_left);
      const int error = done == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<size_t>(dest - buffer));
      pos = text.size() - in_left;
      if (error != E2BIG) break;
    }
    return pos;
  };
  size_t pos = 0;
  while (pos < utf8.size()) {
    pos += convert(utf8.substr(pos));
    if (pos >= utf8.size()) break;
    // A character the set cannot hold (or a byte that is no UTF-8): its
    // numeric reference, which every set can write (through the converter,
    // so a set with shift states stays in step).
    const size_t before = pos;
    const char32_t code_point = NextCodePoint(utf8, pos);
    if (pos == before) ++pos;
    convert("&#" + std::to_string(static_cast<uint32_t>(code_point)) + ";");
  }
  // The shift sequence that ends a set with shift states.
  char buffer[64];
  char* dest = buffer;
  size_t dest_left = sizeof buffer;
  iconv(conv.get(), nullptr, nullptr, &dest, &dest_left);
  out.append(buffer, static_cast<size_t>(dest - buffer));
  return out;
}

}  // namespace pictavo
