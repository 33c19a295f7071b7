// The layer's own view of the back-end choice.
#pragma once

namespace Brimsels {

// True when the fallback is forced, by ForceSyncIo(true) or by
// BRIMSELS_SYNC_IO in the environment (read once), or chosen because the
// calling thread may run on one CPU only (asked at every call).
bool SyncIoForced();

}  // namespace Brimsels
