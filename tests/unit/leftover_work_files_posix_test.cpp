// On POSIX a link or a pipe of a private file's name is none of ours: it stays, and what a link
// points to stays too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "export/target/leftover_work_files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverWorkFilesPosix, LinksAndPipesOfThatNameStay) {
  const fs::path folder = fs::temp_directory_path() / ("vx-links-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path elsewhere = folder / "jinde.db";
  std::ofstream(elsewhere, std::ios::binary) << std::string("SQLite format 3\0", 16);
  fs::create_symlink(elsewhere, folder / "cil.db.~vxlinkaaaa.tmp");
  ASSERT_EQ(::mkfifo((folder / "cil.db.~vxpipeaaaa.tmp").c_str(), 0600), 0);

  const LeftoverRemoval r = removeLeftoverWorkFiles((folder / "cil.db").string());
  EXPECT_EQ(r.removed, 0);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(fs::is_symlink(folder / "cil.db.~vxlinkaaaa.tmp"));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_fifo(folder / "cil.db.~vxpipeaaaa.tmp"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vx
