// New files under a name no other file has, for their owner alone: the private files a run
// writes beside the ones it replaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::files {

// How many characters createUniqueFile puts between prefix and suffix.
inline constexpr std::size_t kUniquePartLength = 8;

// Creates a new empty file named prefix + a few random characters + suffix, never one that
// exists, that only its owner may read and write, and gives its name. Throws FileError with the
// system's reason (a folder without write permission, a missing folder).
std::string createUniqueFile(const std::string& prefix, const std::string& suffix);

// True when name (without folder) is one that createUniqueFile(folder + prefix, suffix) can
// give: prefix, then its unique part (as many of its characters as it writes), then suffix.
bool isUniqueName(std::string_view name, std::string_view prefix, std::string_view suffix);

}  // namespace vx::files
