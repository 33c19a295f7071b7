/*
 * Checks one file against another and prints one verdict, trying the cheap tests first: existence,
 * then size, then content chunk by chunk up to the first difference. OpenForRead hands over a
 * handle already at offset 0, TReadHandle owns it, and ReadExact moves both files forward in step.
 * A file that exists but cannot be read ends in an exception, not a verdict.
 */
#include "apps/pourtimer/CompareFiles.h"

#include <memory>

#include "apps/common/Print.h"
#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels;

namespace {

// Owns one handle that OpenForRead returned; closes it when it goes.
class TReadHandle final {
 public:
  // When OpenForRead raises, this object never comes to exist and its destructor does not run, so
  // OpenForRead has to close its own handle on failure.
  TReadHandle(const std::string& FileName, int64_t& Size) : FHandle(OpenForRead(FileName, Size)) {}
  ~TReadHandle() { FileClose(FHandle); }
  TReadHandle(const TReadHandle&) = delete;
  TReadHandle& operator=(const TReadHandle&) = delete;

  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

struct TFreeMem {
  void operator()(uint8_t* P) const noexcept { FreeMem(P); }
};

}  // namespace

HANDLE OpenForRead(const std::string& FileName, int64_t& Size) {
  const HANDLE Handle = CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (!HandleIsFile(Handle)) throw Exception(Format("Cannot read file:\r%s", {FileName}));
  // The end position is the size; the seek back to 0 matters because ReadExact reads on from
  // wherever the handle stands.
  Size = FileSeek(Handle, 0, static_cast<int32_t>(FILE_END));
  if (Size < 0 || FileSeek(Handle, 0, static_cast<int32_t>(FILE_BEGIN)) != 0) {
    // Saved before FileClose, which can replace the thread's last error.
    const DWORD Code = GetLastError();
    FileClose(Handle);
    RaiseLastOSError(Code);
  }
  return Handle;
}

void ReadExact(HANDLE Handle, void* Buffer, int32_t Count) {
  if (FileRead(Handle, Buffer, Count) != Count) throw Exception("Stream read error");
}

void CompareFiles(const std::string& FileName, const std::string& CorrectFileName) {
  const std::string Name = ExtractFileName(FileName);
  const std::string CorrectName = ExtractFileName(CorrectFileName);
  Print("comparing with correct file... ", {}, 0);
  if (!FileExists(FileName)) {
    Print("\"%s\" not found", {Name}, 1);
    return;
  }
  if (!FileExists(CorrectFileName)) {
    Print("\"%s\" not found", {CorrectName}, 1);
    return;
  }

  // Declared in this order, the second handle is closed first.
  int64_t Size1 = 0;
  int64_t Size2 = 0;
  const TReadHandle H1(FileName, Size1);
  const TReadHandle H2(CorrectFileName, Size2);
  if (Size1 != Size2) {
    Print("different sizes: %d and %d", {Size1, Size2}, 1);
    return;
  }

  // Both chunk buffers in one allocation, reused for every chunk.
  const std::unique_ptr<uint8_t, TFreeMem> Buffers(
      static_cast<uint8_t*>(GetMem(2 * static_cast<size_t>(CompareChunkSize))));
  uint8_t* const Buffer1 = Buffers.get();
  uint8_t* const Buffer2 = Buffers.get() + CompareChunkSize;
  bool Equal = true;
  // Equal sizes let one count serve both files, and two empty files skip the loop as equal. For
  // 107,646,000 bytes it takes 410 full chunks and a last one of 166,960.
  for (int64_t Left = Size1; Left != 0;) {
    const int32_t N = Left < CompareChunkSize ? static_cast<int32_t>(Left) : CompareChunkSize;
    ReadExact(H1.Get(), Buffer1, N);
    ReadExact(H2.Get(), Buffer2, N);
    if (!CompareMem(Buffer1, Buffer2, static_cast<size_t>(N))) {
      Equal = false;
      break;
    }
    Left -= N;
  }
  Print(Equal ? "binary equal." : "NOT EQUAL !!!", {}, 1);
}
