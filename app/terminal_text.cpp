// Terminal encoding conversions through iconv; a UTF-8 or ASCII terminal takes UTF-8 as it is.
#include "app/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace vx {

namespace {

std::string terminalCodeset() {
  const char* cs = nl_langinfo(CODESET);
  std::string s = cs ? cs : "";
  // A "C" locale reports ASCII; terminals there show UTF-8 in practice.
  if (s.empty() || s == "ANSI_X3.4-1968" || s == "UTF-8" || s == "utf8") return "UTF-8";
  return s;
}

std::string convert(std::string_view in, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) break;
      // Skip what cannot be converted, leave a mark.
      ++src;
      --srcLeft;
      if (dstLeft > 0) {
        *dst++ = '?';
        --dstLeft;
      }
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::string utf8ToTerminal(std::string_view utf8) {
  const std::string cs = terminalCodeset();
  if (cs == "UTF-8") return std::string(utf8);
  return convert(utf8, "UTF-8", cs + "//TRANSLIT");
}

std::string ansiToTerminal(std::string_view ansi) {
  return utf8ToTerminal(ansiToUtf8(ansi, processRegionalSettings().ansiCodePage));
}

std::string terminalToAnsi(std::string_view text) {
  const std::string cs = terminalCodeset();
  std::string utf8 = cs == "UTF-8" ? std::string(text) : convert(text, cs, "UTF-8");
  return utf8ToAnsi(utf8, processRegionalSettings().ansiCodePage);
}

}  // namespace vx
