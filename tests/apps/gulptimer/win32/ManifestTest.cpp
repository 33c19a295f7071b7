// The program's manifest, as Windows reads it when the program starts.
#include <gtest/gtest.h>

#include "support/win32/ProgramManifest.h"

namespace {

TEST(GulptimerManifest, RunsAsInvokerOnVistaAndLaterWithLongPaths) {
  const std::string Manifest = ProgramManifest(BRIMSELS_GULPTIMER_EXE);
  ASSERT_FALSE(Manifest.empty()) << "gulptimer carries no manifest";
  for (const char* Must : kManifestMust) EXPECT_NE(Manifest.find(Must), std::string::npos) << Must;
}

}  // namespace
