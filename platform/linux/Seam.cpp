// The installed library's side of the seam: every system call goes through
// as made, nothing is remembered and nothing is forced.
#include "platform/linux/Seam.h"

namespace sys {

bool Intercept(Op, size_t*, int*) { return true; }

}  // namespace sys

void NoteCreateFile(const TCreateFileCall&) {}

void NoteHandleForgotten(HANDLE) {}

bool SyncIoForcedByCaller() { return false; }

DWORD BytesPerSectorOverride() { return 0; }
