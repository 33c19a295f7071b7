// Dropping a block's lines from the caches changes none of its bytes and
// touches nothing outside the range it is given.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <Brimsels/platform/linux/CacheFlush.h>

using namespace Brimsels;

namespace {

// Three pages, the first and last without access: a flush that reaches a
// byte before or after the middle page faults.
class GuardedPage : public ::testing::Test {
 protected:
  void SetUp() override {
    Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* Map = mmap(nullptr, 3 * Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Map, MAP_FAILED);
    Base = static_cast<uint8_t*>(Map);
    ASSERT_EQ(mprotect(Base + Page, Page, PROT_READ | PROT_WRITE), 0);
    Data = Base + Page;
    for (size_t I = 0; I < Page; ++I) Data[I] = static_cast<uint8_t>(I * 7 + 3);
  }
  void TearDown() override {
    if (Base != nullptr) munmap(Base, 3 * Page);
  }
  bool Unchanged() const {
    for (size_t I = 0; I < Page; ++I)
      if (Data[I] != static_cast<uint8_t>(I * 7 + 3)) return false;
    return true;
  }

  size_t Page = 0;
  uint8_t* Base = nullptr;
  uint8_t* Data = nullptr;  // the middle page
};

}  // namespace

TEST_F(GuardedPage, EveryRangeKeepsItsBytesAndStaysWithinItsPage) {
  ASSERT_GE(Page, 4096u);
  const size_t Last = Page - 1;
  const struct {
    const char* Name;
    size_t From;
    size_t Size;
  } Cases[] = {
      {"the whole page", 0, Page},
      {"nothing", 100, 0},
      {"one byte at the start", 0, 1},
      {"the page's last byte", Last, 1},
      {"a line's last byte and the next line's first", 63, 2},
      {"from inside a line to the page's end", 37, Page - 37},
      {"from the start to inside the last line", 0, Page - 95},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    DropFromCaches(Data + C.From, C.Size);
    EXPECT_TRUE(Unchanged());
  }
  // A byte written after the drop is read back: its line came back in.
  Data[Last] = 0xA5;
  DropFromCaches(Data + Last, 1);
  EXPECT_EQ(Data[Last], 0xA5);
}
