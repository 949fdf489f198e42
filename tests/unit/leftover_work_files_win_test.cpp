// On Windows a leftover that another program holds open cannot be removed: it stays with a
// warning and the others go all the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "export/target/leftover_work_files.h"
#include "platform/os/files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverWorkFilesWin, AFileHeldOpenStaysWithAWarning) {
  std::random_device entropy;
  const fs::path folder = fs::temp_directory_path() / ("vx-held-" + std::to_string(entropy()));
  fs::create_directories(folder);
  const std::string sqlite = std::string("SQLite format 3\0", 16) + std::string(2032, '\1');
  const fs::path held = folder / "cil.db.~vxheldopen.tmp";
  const fs::path free = folder / "cil.db.~vxfreefile.tmp";
  for (const fs::path& p : {held, free}) std::ofstream(p, std::ios::binary) << sqlite;
  // As SQLite opens a database: others may read and write it, not delete it.
  HANDLE h =
      CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  const LeftoverRemoval r = removeLeftoverWorkFiles(files::fromPath(folder / "cil.db"));
  CloseHandle(h);
  EXPECT_EQ(r.removed, 1);
  EXPECT_EQ(r.bytes, sqlite.size());
  ASSERT_EQ(r.warnings.size(), 1u);
  const std::string start =
      "Varování: zbytek přerušeného převodu " + files::fromPath(held) + " nelze odstranit (";
  EXPECT_EQ(r.warnings[0].rfind(start, 0), 0u) << r.warnings[0];
  EXPECT_TRUE(r.warnings[0].ends_with(").")) << r.warnings[0];
  EXPECT_EQ(r.warnings[0].find('\n'), std::string::npos);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(free));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vx
