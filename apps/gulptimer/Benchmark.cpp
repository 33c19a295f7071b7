#include "apps/gulptimer/Benchmark.h"

#include "apps/common/Print.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>

using namespace Brimsels;

int32_t RunCounter = 0;

namespace {

// Opening a file for unbuffered access makes the system discard its cached
// pages, so the method that follows reads from the disk. A failed open is left
// for the method to report.
void DropFromCache(const char* FileName) {
  const HANDLE H = CreateFileA(FileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_NO_BUFFERING, 0);
  if (HandleIsFile(H)) FileClose(H);
}

}  // namespace

void RunMethod(const std::string& Name, TReadMethod Method) {
  DropFromCache(DataFileName);
  ++RunCounter;
  Print("%d) \"%s\"... ", {RunCounter, Name}, 0);
  const DWORD T0 = GetTickCount();
  const int64_t Sum = Method();
  const int32_t Elapsed = static_cast<int32_t>(GetTickCount() - T0);
  Print("%dms", {Elapsed}, 1);
  if (Sum != ExpectedSum) Print("FAIL!!! Sum = 0x%s", {IntToHex(Sum, 0)}, 1);
}

void GulpTimerBody() {
  Print("The benchmark shows how quickly you can read/parse files", {}, 1);
  Print("Testing file is \"correct_file.txt\" (about 100Mb)", {}, 1);
  Print("Total sum of numbers must be equal 0x%s", {IntToHex(ExpectedSum, 0)}, 3);
  Print("Let's test methods (it may take a few minutes):", {}, 1);
  RunMethod("Standard TStringList reader", SumByStringList);
  RunMethod("Fast buffering reader", SumByFastBuffering);
  RunMethod("Using CachedFileReader", SumByCachedFileReader);
}
