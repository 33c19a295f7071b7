// The class library's run-time helpers that the library and the programs call:
// the exception hierarchy, the formatter and integer conversions, raw memory,
// file routines by handle and a few name and memory utilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "platform/Win32.h"

// ---------------------------------------------------------------- exceptions

// The root of every exception this system raises. Each class names itself
// through ClassName(), which is what the programs print in their report line.
class Exception : public std::exception {
 public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Declares an exception class that adds nothing but its name.
#define BRIMSELS_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const noexcept override { return #Name; }   \
  }

// The last-OS-error exception: a Win32 error code and its text.
class EOSError : public Exception {
 public:
  EOSError(DWORD Code, std::string Msg) : Exception(std::move(Msg)), ErrorCode(Code) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  DWORD ErrorCode;
};

BRIMSELS_DECLARE_EXCEPTION(EOutOfMemory, Exception);
BRIMSELS_DECLARE_EXCEPTION(EConvertError, Exception);
BRIMSELS_DECLARE_EXCEPTION(EStreamError, Exception);
BRIMSELS_DECLARE_EXCEPTION(EFCreateError, EStreamError);
BRIMSELS_DECLARE_EXCEPTION(EFOpenError, EStreamError);
BRIMSELS_DECLARE_EXCEPTION(EReadError, EStreamError);
BRIMSELS_DECLARE_EXCEPTION(EWriteError, EStreamError);

// Raises EOSError for GetLastError() (or for Code), with the message
// "System Error. Code: %d.\r%s" and the code's text.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(DWORD Code);

// Raises the out-of-memory exception ("Out of memory").
[[noreturn]] void OutOfMemoryError();

// ---------------------------------------------------------------- formatting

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
  TVarRec(long long V) : Kind(vtInt64), Int(V) {}
};

using TVarRecs = std::initializer_list<TVarRec>;

// Builds a string from Fmt: "%s" takes a string, "%d" an integer (a 64-bit
// value prints in full), "%%" is one percent sign; all other text is copied
// unchanged. A directive without a matching argument raises EConvertError.
std::string Format(const std::string& Fmt, TVarRecs Args);

std::string IntToStr(int64_t Value);

// Uppercase hexadecimal digits of Value, at least Digits of them (leading
// zeros fill up), at least one; a negative value gives the 16 digits of its
// two's complement.
std::string IntToHex(int64_t Value, int32_t Digits);

// Converts a whole string to a signed 32-bit integer: blanks in front, then an
// optional "-" or "+" and decimal digits, or a hexadecimal prefix ("$", "x",
// "X", "0x", "0X") and hexadecimal digits. A decimal value must fit in 32 bits
// signed; a hexadecimal one may use all 32 bits and is read as two's
// complement. Anything else raises EConvertError
// "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& S);

// ---------------------------------------------------------------- memory

// Raw memory from the run-time allocator; exhaustion raises EOutOfMemory.
void* GetMem(size_t Size);
void FreeMem(void* P) noexcept;

// True when the first Length bytes of P1 and P2 are equal.
bool CompareMem(const void* P1, const void* P2, size_t Length) noexcept;

// ---------------------------------------------------------------- files

// Open modes of FileOpen and the streams: an access value plus a share value.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// File routines by handle, on top of the Win32 calls. They return
// INVALID_HANDLE_VALUE or -1 on failure, with the reason in GetLastError().
HANDLE FileOpen(const std::string& FileName, uint32_t Mode);
HANDLE FileCreate(const std::string& FileName);  // create or truncate, exclusive, read/write
int32_t FileRead(HANDLE Handle, void* Buffer, int32_t Count);
int32_t FileWrite(HANDLE Handle, const void* Buffer, int32_t Count);
int64_t FileSeek(HANDLE Handle, int64_t Offset, int32_t Origin);  // origin 0, 1, 2
void FileClose(HANDLE Handle);

// True only when FileName names an existing file that is not a directory.
bool FileExists(const std::string& FileName);

// The part of FileName after its last "/", "\" or ":", or all of it.
std::string ExtractFileName(const std::string& FileName);

// FileName expanded against the current directory (through GetFullPathNameA).
std::string ExpandFileName(const std::string& FileName);
