// The hooks in the executable's import table (Hooks.cpp).
#pragma once

namespace Brimsels {

namespace sys {

// Ends the process with a message when the hooks could not be put in place,
// so that a test never passes on calls the seam did not see. Every entry
// point of the seam calls it, which also makes the linker keep Hooks.cpp and
// the static initializer that installs them in every program that uses it.
void RequireHooks();

}  // namespace sys

}  // namespace Brimsels
