// For the two code-page converters: counting the conversions that replaced a character.
#pragma once

namespace vx {

// Counts one conversion of this thread that replaced at least one character.
void noteLossyConversion() noexcept;

}  // namespace vx
