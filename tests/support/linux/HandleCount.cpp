/*
 * Counts the process's open descriptors from /proc/self/fd, or gives -1 when that cannot be
 * opened.
 */
#include "support/HandleCount.h"

#include <dirent.h>

int64_t OpenHandleCount() {
  DIR* Dir = opendir("/proc/self/fd");
  if (Dir == nullptr) return -1;
  int64_t Count = 0;
  while (const dirent* Entry = readdir(Dir))
    if (Entry->d_name[0] != '.') ++Count;
  closedir(Dir);
  return Count - 1;  // the listing's own descriptor
}
