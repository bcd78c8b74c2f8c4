#include "tools/orbits/user_text.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// What the user's locale (LC_ALL, LC_CTYPE, LC_NUMERIC, LANG) says, read
// once. The process itself stays in the C locale, so that nothing else the
// tool prints (the traces' %a) changes with it.
struct Locale {
  bool utf8 = false;
  std::string separator;  // between groups of digits
  int group = 3;
};

std::string UserLocaleName(int category) {
  const char* current = std::setlocale(category, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  const char* user = std::setlocale(category, "");
  std::string name = user != nullptr ? user : "C";
  if (user != nullptr) std::setlocale(category, saved.c_str());
  return name;
}

bool NamesUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

Locale ReadLocale() {
  Locale l;
  l.utf8 = NamesUtf8(UserLocaleName(LC_CTYPE));
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const std::lconv* c = std::localeconv();
    if (c->thousands_sep != nullptr && *c->thousands_sep != '\0' && c->grouping != nullptr && c->grouping[0] > 0 &&
        c->grouping[0] < CHAR_MAX) {
      l.separator = c->thousands_sep;
      l.group = static_cast<unsigned char>(c->grouping[0]);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
  // No grouping of its own: a thin space (U+2009), or where the terminal
  // has no such character, a space.
  if (l.separator.empty()) l.separator = l.utf8 ? "\u2009" : " ";
  // A separator the terminal cannot show as text is no separator.
  if (!l.utf8)
    for (const char c : l.separator)
      if (static_cast<unsigned char>(c) >= 0x80) l.separator = " ";
  return l;
}

const Locale& UserLocale() {
  static const Locale locale = ReadLocale();
  return locale;
}

// The length of the UTF-8 character at the start of `text` if it is a whole,
// shortest-form, printable one (no C1 control, no surrogate); 0 otherwise.
std::size_t Utf8Character(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // the C1 controls
  return length;
}

}  // namespace

std::string Grouped(std::uint64_t value) {
  const Locale& l = UserLocale();
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % static_cast<std::size_t>(l.group) == 0) text += l.separator;
    text += digits[i];
  }
  return text;
}

std::string Counted(std::uint64_t value, std::string_view one, std::string_view many) {
  return Grouped(value) + " " + std::string(value == 1 ? one : many);
}

std::string Printable(std::string_view text) {
  const bool utf8 = UserLocale().utf8;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
      continue;
    }
    if (const std::size_t n = utf8 && byte >= 0x80 ? Utf8Character(text.substr(i)) : 0; n != 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
    ++i;
  }
  return out;
}
