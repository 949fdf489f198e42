// The collations the sample server can run with.
#include "collation.h"

#include <strings.h>

namespace tds {
namespace {

// CI_AS: case-insensitive, kana- and width-insensitive, accent-sensitive.
constexpr uint32_t kCiAs = 0x1 | 0x4 | 0x8;
// Leaves out the 0x1 bit of kCiAs, so case counts in comparisons.
constexpr uint32_t kCsAs = 0x4 | 0x8;

// Packs the LCID into the low 20 bits and the flags from bit 20 up, then stores them low byte
// first. Czech_CI_AS gives 0x00D00405, so the bytes are 05 04 D0 00 and sort id 0.
Collation make(std::string name, uint32_t lcid, uint32_t flags, uint8_t sortId, int codePage) {
  const uint32_t info = lcid | (flags << 20);
  return Collation{
      std::move(name),
      {uint8_t(info), uint8_t(info >> 8), uint8_t(info >> 16), uint8_t(info >> 24), sortId},
      codePage};
}

}  // namespace

std::optional<Collation> findCollation(std::string_view name) {
  const Collation known[] = {
      make("Czech_CI_AS", 0x0405, kCiAs, 0, 1250),
      make("Czech_CS_AS", 0x0405, kCsAs, 0, 1250),
      make("SQL_Latin1_General_CP1_CI_AS", 0x0409, kCiAs, 52, 1252),
      make("SQL_Latin1_General_CP1_CS_AS", 0x0409, kCsAs, 51, 1252),
      make("Latin1_General_CI_AS", 0x0409, kCiAs, 0, 1252),
      make("Latin1_General_CS_AS", 0x0409, kCsAs, 0, 1252),
  };
  // Sizes are compared first, so a prefix never matches and strncasecmp stays inside both strings.
  for (const auto& c : known)
    if (c.name.size() == name.size() && strncasecmp(c.name.data(), name.data(), name.size()) == 0)
      return c;
  return std::nullopt;
}

}  // namespace tds
