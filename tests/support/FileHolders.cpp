/*
 * Probes a file with a share-nothing open; a missing file gives false too, since OPEN_EXISTING
 * creates nothing.
 */
#include "support/FileHolders.h"

#include <Brimsels/platform/Win32.h>

using namespace Brimsels;

bool NobodyHolds(const std::string& FileName) {
  const HANDLE H = CreateFileA(FileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, 0);
  if (!HandleIsFile(H)) return false;
  CloseHandle(H);
  return true;
}
