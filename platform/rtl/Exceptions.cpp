/*
 * Throws the system and memory errors, reading the last error code before building the message can
 * change it.
 */
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD Code) {
  throw EOSError(Code, Format("System Error. Code: %d.\r%s", {Code, SysErrorMessage(Code)}));
}

void OutOfMemoryError() { throw EOutOfMemory("Out of memory"); }

}  // namespace Brimsels
