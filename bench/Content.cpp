/*
 * Builds the expected bytes and their hash in memory and holds files to them. EnsureReferenceFile
 * writes a missing file from repeats of OnePass and then, as it does with an existing one, puts it
 * through CheckWrittenFile, which compares what HashFile finds with ContentSize and ContentHash.
 * The same THasher serves both sides, so the comparison does not depend on how read cuts the file.
 */
#include "bench/Content.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

const std::string& OnePass() {
  static const std::string Pass = [] {
    std::string S;
    for (int32_t K = 1; K <= ItemsPerPass; ++K) {
      S += std::to_string(K);
      S += "\r\n";
    }
    return S;
  }();
  return Pass;
}

// One pass of 4,893 bytes mixes 611 whole words and leaves 5 bytes pending; the next call first
// takes 3 bytes to complete that word, then walks the rest in eights. Words thus start at the same
// stream offsets however the calls are cut.
void THasher::Update(const void* Data, size_t Size) {
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  FLength += Size;
  if (FPendingCount > 0) {
    while (Size > 0 && FPendingCount < 8) {
      FPending[FPendingCount++] = *P++;
      --Size;
    }
    if (FPendingCount < 8) return;
    uint64_t W;
    std::memcpy(&W, FPending, 8);
    Mix(W);
    FPendingCount = 0;
  }
  for (; Size >= 8; Size -= 8, P += 8) {
    uint64_t W;
    std::memcpy(&W, P, 8);
    Mix(W);
  }
  std::memcpy(FPending, P, Size);
  FPendingCount = Size;
}

// Works on a copy, so more data can follow a call. The tail is padded with zeros, and the length
// mixed in after it tells apart streams that differ only in zero bytes at the end.
uint64_t THasher::Final() const {
  THasher Copy = *this;
  uint64_t W = 0;
  std::memcpy(&W, Copy.FPending, Copy.FPendingCount);
  Copy.Mix(W);
  Copy.Mix(FLength);
  return Copy.FState;
}

uint64_t ContentHash() {
  static const uint64_t Hash = [] {
    THasher H;
    for (int32_t I = 0; I < ContentPasses; ++I) H.Update(OnePass().data(), OnePass().size());
    return H.Final();
  }();
  return Hash;
}

bool HashFile(const std::string& Name, int64_t& Size, uint64_t& Hash, std::string& Error) {
  const int Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    Error = Name + ": " + std::strerror(errno);
    return false;
  }
  constexpr size_t BufferSize = 1 << 20;
  void* Buffer = mmap(nullptr, BufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Buffer == MAP_FAILED) {
    Error = std::string("mmap: ") + std::strerror(errno);
    close(Fd);
    return false;
  }
  THasher H;
  Size = 0;
  bool Ok = true;
  for (;;) {
    const ssize_t N = read(Fd, Buffer, BufferSize);
    if (N < 0) {
      if (errno == EINTR) continue;
      Error = Name + ": " + std::strerror(errno);
      Ok = false;
      break;
    }
    if (N == 0) break;
    H.Update(Buffer, static_cast<size_t>(N));
    Size += N;
  }
  munmap(Buffer, BufferSize);
  close(Fd);
  Hash = H.Final();
  return Ok;
}

std::string CheckWrittenFile(const std::string& Name) {
  int64_t Size = 0;
  uint64_t Hash = 0;
  std::string Error;
  if (!HashFile(Name, Size, Hash, Error)) return Error;
  if (Size != ContentSize) return "size " + std::to_string(Size) + ", not " + std::to_string(ContentSize);
  if (Hash != ContentHash()) return "content differs from the reference";
  return "";
}

std::string EnsureReferenceFile(const std::string& Name) {
  if (access(Name.c_str(), F_OK) == 0) {
    // Someone else's file of that name is never replaced.
    const std::string Check = CheckWrittenFile(Name);
    return Check.empty() ? "" : Name + " is there but is not the reference data (" + Check + ")";
  }
  // The data grows under another name and takes Name only by the rename after sync and close, so
  // an interrupted run leaves no partial file that a later call would find under Name.
  const std::string Part = Name + ".part";
  const int Fd = open(Part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return Part + ": " + std::strerror(errno);
  std::string Chunk;
  // 100 passes make 489,300 bytes and 220 such chunks the whole content. ContentPasses must stay a
  // multiple of 100, or the division below drops the remainder.
  for (int32_t I = 0; I < 100; ++I) Chunk += OnePass();
  std::string Error;
  for (int32_t I = 0; I < ContentPasses / 100 && Error.empty(); ++I) {
    size_t Done = 0;
    while (Done < Chunk.size()) {
      const ssize_t N = write(Fd, Chunk.data() + Done, Chunk.size() - Done);
      if (N < 0) {
        if (errno == EINTR) continue;
        Error = Part + ": " + std::strerror(errno);
        break;
      }
      Done += static_cast<size_t>(N);
    }
  }
  if (fdatasync(Fd) != 0 && Error.empty()) Error = Part + ": " + std::strerror(errno);
  if (close(Fd) != 0 && Error.empty()) Error = Part + ": " + std::strerror(errno);
  if (Error.empty() && rename(Part.c_str(), Name.c_str()) != 0) Error = Name + ": " + std::strerror(errno);
  if (!Error.empty()) {
    unlink(Part.c_str());
    return Error;
  }
  return CheckWrittenFile(Name);
}
