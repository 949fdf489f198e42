// How much memory the machine has, for sizing caches that must not crowd it.
#pragma once

#include <cstdint>

namespace vx {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes() noexcept;

}  // namespace vx
