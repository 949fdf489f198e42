// Which Windows ANSI code page a language has, by locale name.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The code page Windows assigns to a language (lower-case ISO code), with the territory and a
// "latin"/"cyrillic" modifier where they decide it; 0 when the language has none of its own
// (1252 languages) or is unknown.
int codePageOfLanguage(const std::string& lang, const std::string& territory,
                       const std::string& modifier);

// The same for a POSIX ("sr_RS.UTF-8@latin") or Windows ("sr-Latn-RS") locale name; 0 for C,
// POSIX, the languages of 1252 and names that are no language.
int codePageOfLocaleName(std::string_view localeName);

// The Windows ANSI code page of a locale name ("cs_CZ.UTF-8", "sr_RS@latin", "cs-CZ", "C"), as
// Windows assigns it to the language (and, for Chinese, the territory); 1252 for any language
// Windows gives no ANSI code page of its own.
int ansiCodePageForLocaleName(std::string_view localeName);

}  // namespace vx
