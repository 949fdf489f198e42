// The folder a run writes its files in, held from the start to the end, so that what the run
// leaves there is removed there even when the folder was moved or swapped meanwhile.
#pragma once

#include <cstdint>
#include <string>

namespace vx::files {

class HeldFolder {
 public:
  // Holds the folder of that name (POSIX: a descriptor of it; Windows: a handle without delete
  // sharing, so it cannot be moved or removed while held). A folder that cannot be opened is
  // held by its name alone.
  explicit HeldFolder(const std::string& folder);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Deletes the file of that name (no folder in it) in the folder held: false when it is there
  // and cannot be deleted (a missing file is gone), its size in sizeLeft then.
  bool remove(const std::string& name, std::uint64_t& sizeLeft) noexcept;

 private:
  std::string folder_;
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace vx::files
