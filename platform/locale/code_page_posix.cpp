// Code page conversion on POSIX: table lookups for the single-byte code pages, iconv for the rest
// and for best-fit characters. Runs once per text cell of an export, so plain ASCII takes a fast
// path.
#include "platform/locale/code_page.h"
#include "platform/locale/code_page_iconv.h"
#include "platform/locale/code_page_tally.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/unicode.h"

namespace vx {

using namespace unicode;

namespace {

constexpr int kUtf8CodePage = 65001;
constexpr std::array<int, 10> kSingleByteCodePages = {874,  1250, 1251, 1252, 1253,
                                                      1254, 1255, 1256, 1257, 1258};

int singleByteIndex(int codePage) {
  for (std::size_t i = 0; i < kSingleByteCodePages.size(); ++i)
    if (kSingleByteCodePages[i] == codePage) return static_cast<int>(i);
  return -1;
}

[[noreturn]] void throwUnsupported(int codePage) {
  throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
}

// ---- iconv with a UTF-8 LC_CTYPE -----------------------------------------------------------

// Transliteration follows the thread's LC_CTYPE; "C" knows no best fits, a UTF-8 locale does.
locale_t translitLocale() {
  static const locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return loc;
}

class ScopedTranslitLocale {
 public:
  ScopedTranslitLocale() {
    if (locale_t l = translitLocale()) previous_ = uselocale(l);
  }
  ~ScopedTranslitLocale() {
    if (previous_) uselocale(previous_);
  }
  ScopedTranslitLocale(const ScopedTranslitLocale&) = delete;
  ScopedTranslitLocale& operator=(const ScopedTranslitLocale&) = delete;

 private:
  locale_t previous_ = nullptr;
};

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// iconv descriptors keep state, so each thread has its own, opened once.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& e : entries_) iconv_close(e.cd);
  }
  // Returns the descriptor reset to its initial state, or kNoIconv when iconv lacks the pair.
  iconv_t get(const std::string& to, const std::string& from) {
    for (auto& e : entries_) {
      if (e.to == to && e.from == from) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == kNoIconv) return kNoIconv;
    entries_.push_back({to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t threadIconv(const std::string& to, const std::string& from) {
  thread_local IconvCache cache;
  return cache.get(to, from);
}

// Length of the UTF-8 sequence that starts with lead (valid input assumed).
std::size_t utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Converts all of in, appending to out; a sequence iconv rejects becomes replacement and is
// skipped: one byte, or one whole character when the input is valid UTF-8 (utf8Input). True when
// something was replaced or transliterated.
bool runIconv(iconv_t cd, std::string_view in, std::string& out, std::string_view replacement,
              bool utf8Input) {
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char buffer[512];
  bool flushed = false;
  bool replaced = false;
  while (true) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r;
    if (inLeft > 0) {
      r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    } else {
      r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      flushed = true;
    }
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (r != static_cast<std::size_t>(-1)) {
      replaced = replaced || r > 0;  // iconv counts its irreversible conversions
      if (flushed) return replaced;
      continue;
    }
    if (err == E2BIG) continue;
    if (err == EILSEQ || err == EINVAL) {
      out.append(replacement);
      replaced = true;
      if (flushed || inLeft == 0) return replaced;
      const std::size_t skip =
          std::min(utf8Input ? utf8Length(static_cast<unsigned char>(*inPtr)) : 1, inLeft);
      inPtr += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    return replaced;  // nothing else is expected; keep what was converted
  }
}

// Appends the best fit of one code point in the code page, or '?'.
void appendBestFit(std::string& out, char32_t c, const std::string& iconvName) {
  std::string utf8;
  appendUtf8(utf8, c);
  iconv_t cd = threadIconv(iconvName + "//TRANSLIT", "UTF-8");
  if (cd == kNoIconv) {
    out.push_back('?');
    return;
  }
  ScopedTranslitLocale scoped;
  const std::size_t before = out.size();
  runIconv(cd, utf8, out, "?", true);
  if (out.size() == before) out.push_back('?');
}

// ---- single-byte code pages ----------------------------------------------------------------

struct SingleByteTable {
  std::string iconvName;
  std::array<char16_t, 256> toUnicode{};
  std::vector<std::uint8_t> fromUnicode;  // 65536 entries; 0 = not in the code page
};

struct SingleByteSlot {
  std::once_flag once;
  std::unique_ptr<SingleByteTable> table;
};

std::unique_ptr<SingleByteTable> buildSingleByteTable(int codePage) {
  auto t = std::make_unique<SingleByteTable>();
  t->iconvName = iconvNameForCodePage(codePage);
  t->fromUnicode.assign(0x10000, 0);
  iconv_t cd = iconv_open("UTF-16LE", t->iconvName.c_str());
  for (int b = 0; b < 256; ++b) {
    // Undefined bytes: 0x80-0x9F keep their own number as Windows does; the few undefined above
    // (1253, 1255, 874) get private-use characters so they never collide with a real letter.
    char16_t u = static_cast<char16_t>(b < 0xA0 ? b : 0xF700 + b);
    if (b >= 0x80 && cd != kNoIconv) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      char* inPtr = &in;
      std::size_t inLeft = 1;
      char outBuf[16];
      char* outPtr = outBuf;
      std::size_t outLeft = sizeof outBuf;
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // CP1258 holds a base letter back
        if (outPtr - outBuf == 2) {
          u = static_cast<char16_t>(static_cast<unsigned char>(outBuf[0]) |
                                    (static_cast<unsigned char>(outBuf[1]) << 8));
        }
      }
    }
    t->toUnicode[b] = u;
  }
  if (cd != kNoIconv) iconv_close(cd);
  for (int b = 0xFF; b >= 0x80; --b) t->fromUnicode[t->toUnicode[b]] = static_cast<std::uint8_t>(b);
  for (int b = 1; b < 0x80; ++b) t->fromUnicode[b] = static_cast<std::uint8_t>(b);
  return t;
}

const SingleByteTable& singleByteTable(int index) {
  static std::array<SingleByteSlot, kSingleByteCodePages.size()> slots;
  auto& slot = slots[index];
  std::call_once(slot.once,
                 [&] { slot.table = buildSingleByteTable(kSingleByteCodePages[index]); });
  return *slot.table;
}

// True when the code page lacks the character and a best fit or '?' stands for it.
bool appendCodePoint(std::string& out, char32_t c, const SingleByteTable& t) {
  if (c < 0x10000) {
    if (std::uint8_t b = t.fromUnicode[c]) {
      out.push_back(static_cast<char>(b));
      return false;
    }
  }
  appendBestFit(out, c, t.iconvName);
  return true;
}

// ---- multi-byte code pages (iconv throughout) ----------------------------------------------

// Checks once per thread and name whether iconv knows the code page.
bool iconvKnows(const std::string& name) {
  return threadIconv("UTF-8", name) != kNoIconv;
}

void appendMultiByteToUtf8(std::string& out, std::string_view ansi, int codePage) {
  iconv_t cd = threadIconv("UTF-8", iconvNameForCodePage(codePage));
  if (cd == kNoIconv) throwUnsupported(codePage);
  runIconv(cd, ansi, out, "?", false);
}

bool convertsBack(std::string_view ansi, std::string_view utf8, int codePage) {
  std::string back;
  back.reserve(utf8.size());
  appendMultiByteToUtf8(back, ansi, codePage);
  return back == utf8;
}

// True when some character became its best fit or '?'.
bool appendUtf8ToMultiByte(std::string& out, std::string_view utf8, int codePage) {
  const std::string name = iconvNameForCodePage(codePage);
  iconv_t cd = threadIconv(name + "//TRANSLIT", "UTF-8");
  if (cd == kNoIconv) throwUnsupported(codePage);
  ScopedTranslitLocale scoped;
  const std::size_t start = out.size();
  std::size_t i = 0;
  std::string valid;
  bool replaced = false;
  while (i < utf8.size()) {
    // ASCII runs are the same bytes in every ANSI code page.
    std::size_t j = i;
    while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
    out.append(utf8.substr(i, j - i));
    i = j;
    if (i >= utf8.size()) break;
    // A run of non-ASCII characters, re-encoded so that iconv sees only valid UTF-8.
    valid.clear();
    bool badAtEnd = false;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) {
      const char32_t c = decodeUtf8(utf8, i);
      if (c == kInvalid) {
        badAtEnd = true;
        break;
      }
      appendUtf8(valid, c);
    }
    if (!valid.empty()) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      replaced = runIconv(cd, valid, out, "?", true) || replaced;
    }
    if (badAtEnd) out.push_back('?');
    replaced = replaced || badAtEnd;
  }
  // iconv counts no one-way mapping (932: ¥ to '\'): it shows as a text that does not convert
  // back to itself, as on Windows.
  if (!replaced) replaced = !convertsBack(std::string_view(out).substr(start), utf8, codePage);
  return replaced;
}

// ---- Unicode to the code page --------------------------------------------------------------

// appendUtf8ToAnsi without the count: true when some character was replaced.
bool appendUtf8AsAnsi(std::string& out, std::string_view utf8, int codePage) {
  if (isAscii(utf8)) {
    out.append(utf8);
    return false;
  }
  if (codePage == kUtf8CodePage) return appendCheckedUtf8(out, utf8);
  const int index = singleByteIndex(codePage);
  if (index < 0) return appendUtf8ToMultiByte(out, utf8, codePage);
  const SingleByteTable& t = singleByteTable(index);
  std::size_t i = 0;
  bool replaced = false;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const char32_t c = decodeUtf8(utf8, i);
    if (c == kInvalid) {
      out.push_back('?');
      replaced = true;
    } else {
      replaced = appendCodePoint(out, c, t) || replaced;
    }
  }
  return replaced;
}

}  // namespace

std::string iconvNameForCodePage(int codePage) {
  switch (codePage) {
    case kUtf8CodePage:
      return "UTF-8";
    case 874:
      return "CP874";
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    default:
      if (codePage >= 1250 && codePage <= 1258) return "WINDOWS-" + std::to_string(codePage);
      return "CP" + std::to_string(codePage);
  }
}

bool isSupportedCodePage(int codePage) {
  if (codePage == kUtf8CodePage || singleByteIndex(codePage) >= 0) return true;
  if (codePage <= 0) return false;
  return iconvKnows(iconvNameForCodePage(codePage));
}

void appendUtf8ToAnsi(std::string& out, std::string_view utf8, int codePage) {
  if (appendUtf8AsAnsi(out, utf8, codePage)) noteLossyConversion();
}

void appendUtf16ToAnsi(std::string& out, std::u16string_view utf16, int codePage) {
  const int index = singleByteIndex(codePage);
  if (index < 0) {
    bool ascii = true;
    for (char16_t c : utf16) ascii = ascii && c < 0x80;
    if (ascii) {
      for (char16_t c : utf16) out.push_back(static_cast<char>(c));
      return;
    }
    // A lone surrogate is '?' before the code page sees it: a text of nothing else passes
    // through as ASCII.
    std::string utf8;
    const bool loneSurrogate = appendUtf16AsUtf8(utf8, utf16);
    if (appendUtf8AsAnsi(out, utf8, codePage) || loneSurrogate) noteLossyConversion();
    return;
  }
  const SingleByteTable* t = nullptr;
  bool replaced = false;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (!t) t = &singleByteTable(index);
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        out.push_back('?');
        replaced = true;
        continue;
      }
    }
    replaced = appendCodePoint(out, c, *t) || replaced;
  }
  if (replaced) noteLossyConversion();
}

void appendAnsiToUtf8(std::string& out, std::string_view ansi, int codePage) {
  if (isAscii(ansi)) {
    out.append(ansi);
    return;
  }
  if (codePage == kUtf8CodePage) {
    appendCheckedUtf8(out, ansi);
    return;
  }
  const int index = singleByteIndex(codePage);
  if (index < 0) return appendMultiByteToUtf8(out, ansi, codePage);
  const SingleByteTable& t = singleByteTable(index);
  for (char ch : ansi) appendUtf8(out, t.toUnicode[static_cast<unsigned char>(ch)]);
}

void appendAnsiToUtf16(std::u16string& out, std::string_view ansi, int codePage) {
  const int index = singleByteIndex(codePage);
  if (index >= 0) {
    const SingleByteTable* t = nullptr;
    for (char ch : ansi) {
      const auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) {
        out.push_back(b);
      } else {
        if (!t) t = &singleByteTable(index);
        out.push_back(t->toUnicode[b]);
      }
    }
    return;
  }
  std::string utf8;
  appendAnsiToUtf8(utf8, ansi, codePage);
  appendUtf8AsUtf16(out, utf8);
}

}  // namespace vx
