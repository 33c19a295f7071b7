// Integer conversions to and from text.
#pragma once

#include <cstdint>
#include <string>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

BRIMSELS_PLATFORM_API std::string IntToStr(int64_t Value);

// Uppercase hexadecimal digits of Value, at least Digits of them (leading
// zeros fill up), at least one; a negative value gives the 16 digits of its
// two's complement.
BRIMSELS_PLATFORM_API std::string IntToHex(int64_t Value, int32_t Digits);

// Converts a whole string to a signed 32-bit integer: blanks in front, then an
// optional "-" or "+" and decimal digits, or a hexadecimal prefix ("$", "x",
// "X", "0x", "0X") and hexadecimal digits. A decimal value must fit in 32 bits
// signed; a hexadecimal one may use all 32 bits and is read as two's
// complement. Anything else raises EConvertError
// "'%s' is not a valid integer value".
BRIMSELS_PLATFORM_API int32_t StrToInt(const std::string& S);

}  // namespace Brimsels
