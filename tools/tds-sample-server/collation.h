// Server collations: their 5-byte TDS form and the code page of their varchar data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tds {

struct Collation {
  std::string name;
  std::array<uint8_t, 5> bytes;  // LCID, comparison flags, version, sort id
  int codePage;
};

// Known names, compared case-insensitively; nullopt for anything else.
std::optional<Collation> findCollation(std::string_view name);

}  // namespace tds
