// The layer's own view of the back-end choice.
#pragma once

// True when the fallback is forced, by ForceSyncIo(true) or by
// BRIMSELS_SYNC_IO in the environment (read once).
bool SyncIoForced();
