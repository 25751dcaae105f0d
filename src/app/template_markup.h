#pragma once
// The template markup the editor shows in colours of its own on top of the
// HTML colouring: field tags, conditional fields, section delimiters, and
// tags that look like fields but name none (they stay literal in the pages).
#include <cstddef>
#include <string_view>
#include <vector>

namespace pictavo {

enum class TMarkupKind { Field, ConditionalField, SectionDelimiter, UnknownField };

struct TMarkupSpan {
  size_t start = 0;   // byte offset in the text
  size_t length = 0;  // bytes, braces or comment marks included
  TMarkupKind kind = TMarkupKind::Field;
  bool operator==(const TMarkupSpan&) const = default;
};

// The spans in the order of their start. Braces pair as the template
// compiler pairs them (from the end, each "{" with the nearest "}" after it
// that no later "{" took), so a nested field lies inside the tag that holds
// it. A brace pair counts as an unknown field only when what it encloses
// reads like a field name (letters, digits, "_" and single inner blanks, no
// longer than a field name can be): style rules and scripts stay unmarked.
std::vector<TMarkupSpan> ScanTemplateMarkup(std::string_view text);

}  // namespace pictavo
