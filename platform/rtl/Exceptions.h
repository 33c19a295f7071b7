// The exception hierarchy of the class library: the root class with its
// message and printable class name, the last-OS-error exception and the
// out-of-memory exception.
#pragma once

#include <exception>
#include <string>

#include <Brimsels/platform/Win32.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The root of every exception this system raises. Each class names itself
// through ClassName(), which is what the programs print in their report line.
class BRIMSELS_PLATFORM_API Exception : public std::exception {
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
class BRIMSELS_PLATFORM_API EOSError : public Exception {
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
[[noreturn]] BRIMSELS_PLATFORM_API void RaiseLastOSError();
[[noreturn]] BRIMSELS_PLATFORM_API void RaiseLastOSError(DWORD Code);

// Raises the out-of-memory exception ("Out of memory").
[[noreturn]] BRIMSELS_PLATFORM_API void OutOfMemoryError();

}  // namespace Brimsels
