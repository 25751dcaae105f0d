/*
 * Parses FTP server replies and the values carried inside them, working only on text.
 * TFtpReplyParser::AddLine takes one line at a time and keeps the reply being built, along with
 * whether it is complete or still open as a multi-line reply. ParseFtpReplies splits a text at CR,
 * LF or CR LF and drives that parser, collecting each finished reply and any reply still open at
 * the end. ReplyCodeOf is the shared test for a leading three-digit code; the parser and the 227
 * reader both use it. The other functions read passive addresses, extended passive ports and
 * quoted folder names, and make server text printable.
 */
#include "publish/ftp_reply.h"

#include <cctype>

#include <fmt/format.h>

namespace pictavo {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string TFtpReply::Text() const {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// A code is three digits, and a fourth character, when present, must be a blank or "-": "227 ok"
// and "227-" give 227, while "2270" and "22x" give nullopt.
std::optional<int> ReplyCodeOf(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
    return std::nullopt;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool TFtpReplyParser::AddLine(std::string_view line) {
  // The cut happens before storing, so no stored line is longer than kMaxLineLength bytes.
  if (line.size() > kMaxLineLength) line = line.substr(0, kMaxLineLength);
  // complete_ starts as true, so the first call on a new parser also takes this branch and begins
  // a reply.
  if (complete_) {
    // A new reply starts.
    reply_ = TFtpReply{};
    reply_.lines.emplace_back(line);
    auto code = ReplyCodeOf(line);
    if (!code) {
      complete_ = true;
      multi_line_ = false;
      return true;
    }
    reply_.code = *code;
    // "123-text" opens a multi-line reply; "123 text" or a bare "123" completes on this same call.
    multi_line_ = line.size() > 3 && line[3] == '-';
    complete_ = !multi_line_;
    return complete_;
  }
  // Once kMaxLines lines are stored, middle lines are dropped, but each one is still tested below
  // as a possible closing line.
  if (reply_.lines.size() < kMaxLines) reply_.lines.emplace_back(line);
  auto code = ReplyCodeOf(line);
  // Only the opening code followed by a blank, or by nothing, closes the reply; "123-more" or
  // another code inside the reply is kept as text.
  if (code && *code == reply_.code && (line.size() == 3 || line[3] == ' ')) {
    // When the cap was reached, the closing line takes the last slot, so the reply still ends with
    // it.
    if (reply_.lines.size() >= kMaxLines) reply_.lines.back() = std::string(line);
    complete_ = true;
    multi_line_ = false;
  }
  return complete_;
}

std::vector<TFtpReply> ParseFtpReplies(std::string_view text) {
  std::vector<TFtpReply> replies;
  TFtpReplyParser parser;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    if (parser.AddLine(line)) replies.push_back(parser.reply());
    if (end == std::string_view::npos) break;
    pos = end + 1;
    // CR directly followed by LF is one break. Without this step, "220 a\r\n" would also feed an
    // empty line, which becomes a separate code-0 reply.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  // An unterminated multi-line reply is still returned, holding the lines gathered so far.
  if (!parser.Complete()) replies.push_back(parser.reply());
  return replies;
}

std::optional<TPassiveAddress> ParsePasvReply(std::string_view text) {
  // Skip the reply code, then find the first run of six comma-separated numbers.
  size_t start = ReplyCodeOf(text) ? 3 : 0;
  for (size_t i = start; i < text.size(); ++i) {
    // A run starts only at a digit that no digit precedes, so the scan never starts inside a
    // number.
    if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
    int numbers[6];
    size_t pos = i;
    int count = 0;
    for (; count < 6; ++count) {
      size_t digits = 0;
      int value = 0;
      // Up to four digits are read, so a fourth digit is seen and rejected just below.
      while (pos < text.size() && IsDigit(text[pos]) && digits < 4) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
      }
      if (digits == 0 || digits > 3 || value > 255) break;
      if (pos < text.size() && IsDigit(text[pos])) break;
      numbers[count] = value;
      if (count < 5) {
        // A number before the sixth with no comma after it ends the run with count at most 5, so
        // the run fails. For "227 Entering 1,2 (10,0,0,5,4,1)" the runs "1,2" and "2" fail, and
        // the scan goes on until it finds 10.0.0.5.
        if (pos >= text.size() || text[pos] != ',') {
          ++count;
          break;
        }
        ++pos;
      }
    }
    if (count != 6) continue;
    // The port is p1 * 256 + p2: the last two numbers 4,1 give 1025.
    int port = numbers[4] * 256 + numbers[5];
    // A zero port ends the search at once; later runs are not tried.
    if (port == 0) return std::nullopt;
    TPassiveAddress address;
    address.host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                   std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
    address.port = port;
    return address;
  }
  return std::nullopt;
}

std::optional<int> ParseEpsvReply(std::string_view text) {
  size_t open = text.find('(');
  if (open == std::string_view::npos || open + 1 >= text.size()) return std::nullopt;
  char delim = text[open + 1];
  if (delim < 33 || delim > 126 || IsDigit(delim)) return std::nullopt;
  // (<d><d><d>port<d>)
  size_t pos = open + 1;
  // The three characters starting at the delimiter itself must all equal it, so the text must hold
  // "(|||".
  for (int i = 0; i < 3; ++i, ++pos) {
    if (pos >= text.size() || text[pos] != delim) return std::nullopt;
  }
  long port = 0;
  size_t digits = 0;
  // Up to six digits are read, so a sixth digit is seen and rejected: "(|||21|)" gives 21, while
  // "(|||0|)" and "(|||65536|)" fail the range check.
  while (pos < text.size() && IsDigit(text[pos]) && digits < 6) {
    port = port * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0 || digits > 5 || pos >= text.size() || text[pos] != delim) return std::nullopt;
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<int>(port);
}

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Adding 0x40 gives the caret letter: 0x1B becomes "^[" and 0x07 becomes "^G".
      out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, then continuation bytes.
    size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    // Lead bytes C0, C1, F5..FF and stray continuation bytes get length 0. A sequence cut off by
    // the end of the text is invalid too.
    bool valid = length > 0 && i + length <= text.size();
    uint32_t code = 0;
    if (valid) {
      code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        code = (code << 6) | (b & 0x3F);
      }
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (valid && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                  (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) {
      // Two-byte overlong forms never reach this point, because lead bytes start at C2. E0 80 80
      // decodes to 0 here and is rejected.
      valid = false;
    }
    if (!valid) {
      // Only the bad lead byte is consumed, so the bytes after it are checked again on their own:
      // E2 28 gives "<E2>(".
      out += fmt::format("<{:02X}>", c);
      ++i;
      continue;
    }
    // C1 controls in valid two-byte form (C2 80 .. C2 9F) are shown as code points: C2 9B gives
    // "<U+009B>".
    if (code >= 0x80 && code <= 0x9F) {
      out += fmt::format("<U+{:04X}>", code);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::optional<std::string> ParseQuotedPath(std::string_view text) {
  size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string path;
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '"') {
      // A doubled quote stands for one quote: 257 "/a""b" created gives /a"b.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        path += '"';
        ++i;
        continue;
      }
      return path;
    }
    path += text[i];
  }
  return std::nullopt;  // no closing quote
}

}  // namespace pictavo
