// What the fuzz targets share: a broken property stops the run as a crash does, with its input.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace vx::fuzz {

// A password planted in the inputs: no message may show it.
inline constexpr std::string_view kSecret = "Zx9-Planted-Secret";

// Stops with the property that broke; libFuzzer keeps the input as a crash artifact.
[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %.*s\n%.*s\n", static_cast<int>(property.size()),
               property.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A folder of this process for the files a target writes, removed when the run ends.
inline const std::string& scratchFolder() {
  // Never destroyed: the removal at exit runs after the destructors of statics made before it.
  static const std::string* const path = [] {
    auto* folder =
        new std::string((std::filesystem::temp_directory_path() / "vx-fuzz-XXXXXX").string());
    if (!mkdtemp(folder->data())) fail("a scratch folder", *folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return folder;
  }();
  return *path;
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

// A fuzzed text that cannot hold the planted password, for the values beside it.
inline std::string withoutSecret(std::string text) {
  for (char& c : text)
    if (c == kSecret.front()) c = 'z';
  return text;
}

inline bool showsSecret(std::string_view message) {
  return message.find(kSecret) != std::string_view::npos;
}

}  // namespace vx::fuzz
