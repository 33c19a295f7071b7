// Replaces entries of the executable's import address table, the one place
// through which a statically linked program calls into a system DLL.
#pragma once

namespace Brimsels {

namespace iat {

enum class TReplace {
  Done,         // every slot now holds the new pointer
  NotImported,  // the executable does not import the function: nothing to replace
  Refused,      // a slot could not be made writable; every slot is as it was
};

// Points every import slot of Function (imported by name from Dll, the DLL's
// name matched without regard to case) in the executable at Hook. On Done,
// *Original has received the pointer the slots held, the one to call through,
// before any slot changed.
TReplace ReplaceImport(const char* Dll, const char* Function, void* Hook, void** Original);

}  // namespace iat

}  // namespace Brimsels
