#include "support/TestBytes.h"

std::string Bytes(int64_t Count, uint64_t Seed) {
  std::string S(static_cast<size_t>(Count), '\0');
  // The top byte of a full-period 32-bit congruential generator: its period
  // is 2^32 bytes.
  uint32_t X = static_cast<uint32_t>(Seed ^ (Seed >> 32)) * 2654435761u + 1;
  for (char& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 24);
  }
  return S;
}
