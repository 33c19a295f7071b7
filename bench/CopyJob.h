// The copy job: a 1 GiB file in the page cache copied to a new file by the
// C++ face (chunks() into a writer, asynchronous and synchronous), by the
// library (TCachedFileReader into TCachedFileWriter), by the loop a user
// writes by hand (read(2) and write(2) of one 256 KiB buffer) and by cp.
// Each contender-round runs in its own child; the parent checks every copy's
// size and hash against the source's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The face's asynchronous copy may take at most this many times the plain
// loop's time (and no longer than the face's synchronous copy).
constexpr double CopyPlainLimit = 1.1;

struct TCopyTimes {
  std::string Key;  // face_async, face_sync, library, plain, cp
  std::string Name;
  std::vector<double> Ms;  // one per round
  bool Ok = true;          // every round's copy was checked and matched
};

struct TCopyVerdict {
  std::string Text;  // "C++ face, async <= 1.10 x read/write loop, 256 KiB"
  bool Known = false;
  double Measured = 0;  // the ratio of the medians
  double PerRound = 0;  // the median over rounds of the same round's ratio
  bool Holds = false;
};

// The verdicts on the face's asynchronous copy: against its synchronous copy
// (limit 1.0) and against the plain loop (CopyPlainLimit). Unknown when a
// contender is missing, has no rounds, or failed its check.
std::vector<TCopyVerdict> JudgeCopy(const std::vector<TCopyTimes>& Times);

// Runs Rounds interleaved rounds in the current folder (Only, when not
// empty, names the contenders by key), prints every round, the medians, their
// ratios to the plain loop and the verdicts. Returns 0, or 3 when a copy
// failed its check, or 1 when the source could not be made.
int RunCopyJob(int32_t Rounds, const std::vector<std::string>& Only);
