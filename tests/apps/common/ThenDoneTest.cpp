// The programs' rule for a file object's Done after its body: Done runs once
// whatever the body did, and the body's failure, the cause, is the one raised
// even when Done fails differently.
#include <gtest/gtest.h>

#include <string>

#include "apps/common/ThenDone.h"
#include <Brimsels/platform/SysUtils.h>
#include "support/Raised.h"

using namespace Brimsels;

namespace {

struct TFakeFile {
  const char* DoneFails = nullptr;  // the message Done raises; nullptr: none
  int DoneCalls = 0;
  void Done() {
    ++DoneCalls;
    if (DoneFails != nullptr) throw Exception(DoneFails);
  }
};

TEST(RunThenDone, DoneRunsOnceAndTheBodysFailureWins) {
  const struct {
    const char* Name;
    const char* BodyFails;
    const char* DoneFails;
    const char* Raised;
  } Cases[] = {
      {"neither fails", nullptr, nullptr, "nothing raised"},
      {"the body fails", "body failed", nullptr, "Exception: body failed"},
      {"Done fails", nullptr, "Done failed", "Exception: Done failed"},
      {"both fail alike", "disk full", "disk full", "Exception: disk full"},
      {"both fail differently", "body failed", "Done failed", "Exception: body failed"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeFile File{C.DoneFails};
    int BodyCalls = 0;
    EXPECT_EQ(Raised([&] {
                RunThenDone(File, [&](TFakeFile& F) {
                  EXPECT_EQ(&F, &File);
                  ++BodyCalls;
                  if (C.BodyFails != nullptr) throw Exception(C.BodyFails);
                });
              }),
              C.Raised);
    EXPECT_EQ(BodyCalls, 1);
    EXPECT_EQ(File.DoneCalls, 1);
  }
}

}  // namespace
