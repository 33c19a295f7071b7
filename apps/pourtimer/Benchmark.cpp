/*
 * Runs the four writing methods one after another on the same generated data, each into its own
 * numbered file. RunMethod raises the shared counter, names the file from it, times the method
 * alone and only then has the output compared. An exception from any step ends the remaining runs.
 */
#include "apps/pourtimer/Benchmark.h"

#include "apps/common/Print.h"
#include "apps/pourtimer/CompareFiles.h"
#include "apps/pourtimer/TestData.h"
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/Win32.h>

using namespace Brimsels;

int32_t RunCounter = 0;

void RunMethod(const std::string& Label, TWriteMethod Method) {
  ++RunCounter;
  const std::string FileName = Format("%d.txt", {RunCounter});
  Print("%s - \"%s\"... ", {FileName, Label}, 0);
  const DWORD T0 = GetTickCount();
  Method(FileName);
  // Unsigned subtraction stays right across one wrap of the counter.
  const auto Elapsed = static_cast<int32_t>(GetTickCount() - T0);
  Print("%dms", {Elapsed}, 1);
  CompareFiles(FileName, CorrectFileName);
}

void PourTimerBody() {
  Print("The benchmark shows how quickly you can write files", {}, 1);
  Print("Destination file must be same as \"correct_file.txt\" (about 100Mb)", {}, 1);
  Print("Test data generating... ", {}, 0);
  // Has to come before the first RunMethod: the writers copy TestData, whose entries have length 0
  // until then.
  GenerateTestData();
  Print("done.", {}, 3);
  Print("Let's test methods (it may take an hour, but try to wait):", {}, 1);
  RunMethod("Standard TFileStream writer", WriteByFileStream);
  RunMethod("Standard TMemoryStream+SaveToFile()", WriteByMemoryStream);
  RunMethod("Simple CachedFileWriter", WriteBySimpleCachedFileWriter);
  RunMethod("Fast CachedFileWriter", WriteByFastCachedFileWriter);
}
