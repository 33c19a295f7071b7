// The installed library's side of the seam: every system call goes through
// as made, nothing is remembered and nothing is forced.
#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels::sys {

bool Intercept(Op, size_t*, int*) { return true; }

}  // namespace Brimsels::sys

namespace Brimsels::Win32 {

void NoteCreateFile(const TCreateFileCall&) {}

void NoteHandleForgotten(HANDLE) {}

DWORD BytesPerSectorOverride() { return 0; }

void NoteSectorQueryRoot(const char*) {}

}  // namespace Brimsels::Win32

namespace Brimsels {

bool IoBackendForcedByCaller(TIoBackend*) { return false; }

}  // namespace Brimsels
