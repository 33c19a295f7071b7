// The string formatter and the typed argument list it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// One argument of Format: an 8-bit string, or a signed 32- or 64-bit integer.
struct TVarRec {
  enum TKind : uint8_t { vtString, vtInteger, vtInt64 };
  TKind Kind;
  const char* Str = nullptr;  // vtString: the characters
  size_t StrLen = 0;          // vtString: their count
  int64_t Int = 0;            // vtInteger, vtInt64

  TVarRec(const char* S) : Kind(vtString), Str(S), StrLen(std::char_traits<char>::length(S)) {}
  TVarRec(const std::string& S) : Kind(vtString), Str(S.data()), StrLen(S.size()) {}
  TVarRec(int32_t V) : Kind(vtInteger), Int(V) {}
  TVarRec(uint32_t V) : Kind(vtInt64), Int(V) {}
  TVarRec(long V) : Kind(vtInt64), Int(V) {}
  TVarRec(unsigned long V) : Kind(vtInt64), Int(static_cast<int64_t>(V)) {}  // DWORD on Windows
  TVarRec(long long V) : Kind(vtInt64), Int(V) {}
};

using TVarRecs = std::initializer_list<TVarRec>;

// Builds a string from Fmt: "%s" takes a string, "%d" an integer (a 64-bit
// value prints in full), "%%" is one percent sign; all other text is copied
// unchanged. A directive without a matching argument raises EConvertError.
BRIMSELS_PLATFORM_API std::string Format(const std::string& Fmt, TVarRecs Args);

}  // namespace Brimsels
