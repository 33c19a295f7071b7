// Page blocks: the geometry of an allocation whatever the allocator returns,
// release, exchange, and the two carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/SysUtils.h>
#include "support/BufferRig.h"
#include "support/TestAllocator.h"

using namespace Brimsels;

namespace {

uintptr_t Address(const void* P) { return reinterpret_cast<uintptr_t>(P); }

std::string At(const uint8_t* P, size_t Count) { return std::string(reinterpret_cast<const char*>(P), Count); }

void Put(uint8_t* P, const std::string& S) { std::memcpy(P, S.data(), S.size()); }

TEST(AllocPageBlockTest, PlacesTheDataAreaOnTheNextPageBoundary) {
  struct TCase {
    int32_t PageOffset;  // of the allocator's result
    int32_t LeadPages;
    int32_t Lead;
    int32_t Tail;
  };
  const TCase Cases[] = {
      {0, 0, 4096, 4096},     // already aligned: a whole page of lead, never none
      {0, 1, 8192, 4096},
      {4092, 0, 4, 8188},     // 4 bytes short of a page
      {4092, 2, 8196, 8188},
      {1, 0, 4095, 4097},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "offset " << C.PageOffset << ", lead pages " << C.LeadPages);
    TTestAllocator Allocator;
    Allocator.PageOffset = C.PageOffset;
    TPageBlock Block;
    Block.Used = 77;
    AllocPageBlock(C.LeadPages, 3, Block);
    EXPECT_EQ(Address(Block.Origin) % PageSize, static_cast<uintptr_t>(C.PageOffset));
    EXPECT_EQ(Block.Lead, C.Lead);
    EXPECT_EQ(Block.Tail, C.Tail);
    EXPECT_EQ(Block.Size, 3 * PageSize);
    EXPECT_EQ(Block.Data, static_cast<uint8_t*>(Block.Origin) + Block.Lead);
    EXPECT_EQ(Address(Block.Data) % 4096, 0u);  // the page, written out
    EXPECT_EQ(Block.Used, 77);  // allocation leaves it alone
    FreePageBlock(Block);
    EXPECT_EQ(Allocator.Live(), 0);
  }
}

TEST(AllocPageBlockTest, EveryByteOfTheGeometryIsTheBlocksOwn) {
  // Under the address sanitizer a geometry larger than the allocation fails here.
  for (int32_t LeadPages : {0, 1, 5}) {
    TPageBlock Block;
    AllocPageBlock(LeadPages, 2, Block);
    EXPECT_GE(Block.Lead, LeadPages * PageSize + 1);
    EXPECT_LE(Block.Lead, LeadPages * PageSize + PageSize);
    EXPECT_GE(Block.Tail, 4096);  // the overflow room, written out
    EXPECT_LE(Block.Tail, 2 * PageSize - 1);
    EXPECT_EQ(Block.Lead + Block.Size + Block.Tail, LeadPages * PageSize + 2 * PageSize + 2 * PageSize);
    std::memset(Block.Origin, 0x5A, static_cast<size_t>(Block.Lead + Block.Size + Block.Tail));
    FreePageBlock(Block);
  }
}

TEST(AllocPageBlockTest, FailureRaisesOutOfMemoryAndChangesNothing) {
  TTestAllocator Allocator;
  Allocator.FailNth = 1;
  TPageBlock Block;
  EXPECT_THROW(AllocPageBlock(0, 1, Block), EOutOfMemory);
  EXPECT_EQ(Block.Origin, nullptr);
  EXPECT_EQ(Block.Data, nullptr);
  EXPECT_EQ(Block.Size, 0);
}

TEST(FreePageBlockTest, ReleasesOnceAndKeepsTheOtherFields) {
  TTestAllocator Allocator;
  TPageBlock Block;
  AllocPageBlock(1, 1, Block);
  const TPageBlock Before = Block;
  FreePageBlock(Block);
  FreePageBlock(Block);
  EXPECT_EQ(Allocator.Releases, 1);
  EXPECT_EQ(Block.Origin, nullptr);
  EXPECT_EQ(Block.Data, Before.Data);
  EXPECT_EQ(Block.Lead, Before.Lead);
  EXPECT_EQ(Block.Size, Before.Size);
  EXPECT_EQ(Block.Tail, Before.Tail);
}

TEST(SwapPageBlocksTest, ExchangesAllSixFields) {
  TPageBlock A{reinterpret_cast<void*>(0x1000), 1, reinterpret_cast<uint8_t*>(0x2000), 2, 3, 4};
  TPageBlock B{reinterpret_cast<void*>(0x5000), 5, reinterpret_cast<uint8_t*>(0x6000), 6, 7, 8};
  SwapPageBlocks(A, B);
  EXPECT_EQ(Address(A.Origin), 0x5000u);
  EXPECT_EQ(Address(A.Data), 0x6000u);
  EXPECT_EQ(A.Lead, 5);
  EXPECT_EQ(A.Size, 6);
  EXPECT_EQ(A.Used, 7);
  EXPECT_EQ(A.Tail, 8);
  EXPECT_EQ(Address(B.Origin), 0x1000u);
  EXPECT_EQ(Address(B.Data), 0x2000u);
  EXPECT_EQ(B.Lead + B.Size + B.Used + B.Tail, 1 + 2 + 3 + 4);
}

TEST(CarryOverflowTest, MovesTheStartOfTheTailRoomToTheStartOfTheData) {
  TPageBlock A, B;
  AllocPageBlock(0, 1, A);
  AllocPageBlock(0, 1, B);
  const std::string Overflow = Bytes(PageSize, 3);
  // Within one block, and from one block to another.
  Put(A.Data + A.Size, Overflow);
  CarryOverflow(A, A, PageSize);
  EXPECT_EQ(At(A.Data, PageSize), Overflow);
  Put(A.Data + A.Size, Overflow.substr(0, 3));
  CarryOverflow(B, A, 3);
  EXPECT_EQ(At(B.Data, 3), Overflow.substr(0, 3));
  FreePageBlock(A);
  FreePageBlock(B);
}

class CarryTailTest : public testing::Test {
 protected:
  void TearDown() override {
    FreePageBlock(Dest);
    FreePageBlock(Src);
  }

  // Src's data area full of known bytes; returns them.
  std::string FillSrc(int32_t LeadPages, int32_t Pages) {
    AllocPageBlock(LeadPages, Pages, Src);
    const std::string Content = Bytes(static_cast<size_t>(Src.Size), 9);
    Put(Src.Data, Content);
    return Content;
  }

  TTestAllocator Allocator;
  TPageBlock Dest, Src;
};

// A lead of one byte more than Count is enough: the carried bytes and the byte
// in front of them are the block's own.
TEST_F(CarryTailTest, ALeadOneLongerThanCountTakesTheBytesWithoutGrowing) {
  const std::string Content = FillSrc(0, 2);
  AllocPageBlock(0, 2, Dest);
  const int32_t Count = Dest.Lead - 1;
  const void* Origin = Dest.Origin;
  CarryTail(Dest, Src, Count);
  EXPECT_EQ(Dest.Origin, Origin);
  EXPECT_EQ(Allocator.Allocations, 2);
  EXPECT_EQ(At(static_cast<uint8_t*>(Dest.Origin) + 1, static_cast<size_t>(Count)), Content.substr(Content.size() - Count));
}

TEST_F(CarryTailTest, ALeadTooShortGrowsToWholePagesForCount) {
  struct TCase {
    const char* Name;
    int32_t (*CountFor)(int32_t Lead);
  };
  const TCase Cases[] = {
      {"the lead exactly (the byte in front would lie before the block)", [](int32_t Lead) { return Lead; }},
      {"one more than the lead", [](int32_t Lead) { return Lead + 1; }},
      {"4097, two lead pages", [](int32_t) { return 4097; }},  // a lead of 0 pages holds at most 4096
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Content = FillSrc(0, 2);
    AllocPageBlock(0, 2, Dest);
    const int32_t Count = C.CountFor(Dest.Lead);
    const std::string Kept = Bytes(100, 4);
    Put(Dest.Data, Kept);
    Dest.Used = 100;
    CarryTail(Dest, Src, Count);
    const int32_t LeadPages = (Count + PageSize - 1) / PageSize;
    EXPECT_GE(Dest.Lead, LeadPages * PageSize + 1);
    EXPECT_LE(Dest.Lead, LeadPages * PageSize + PageSize);
    EXPECT_EQ(Dest.Size, Src.Size);
    EXPECT_EQ(At(Dest.Data - Count, static_cast<size_t>(Count)), Content.substr(Content.size() - Count));
    // Data already in another block, and its count, survive the growth.
    EXPECT_EQ(Dest.Used, 100);
    EXPECT_EQ(At(Dest.Data, 100), Kept);
    EXPECT_EQ(Allocator.Live(), 2);  // the old Dest went
    FreePageBlock(Dest);
    FreePageBlock(Src);
  }
}

TEST_F(CarryTailTest, WithinOneBlockTheRangesMayOverlap) {
  // Count > Size: the run starts in front of the data area, where an earlier
  // carry put it, and overlaps its destination.
  AllocPageBlock(2, 1, Src);
  const std::string Run = Bytes(6000, 5);
  Put(Src.Data + Src.Size - 6000, Run);
  CarryTail(Src, Src, 6000);
  EXPECT_EQ(At(Src.Data - 6000, 6000), Run);
  // And a short one that does not.
  Put(Src.Data + Src.Size - 7, Run.substr(0, 7));
  CarryTail(Src, Src, 7);
  EXPECT_EQ(At(Src.Data - 7, 7), Run.substr(0, 7));
  EXPECT_EQ(Allocator.Allocations, 1);
}

TEST_F(CarryTailTest, WithinOneBlockGrowthCarriesTheBytesAndKeepsUsed) {
  const std::string Content = FillSrc(0, 2);
  Src.Used = Src.Size;
  CarryTail(Src, Src, Src.Size);
  EXPECT_EQ(At(Src.Data - Src.Size, static_cast<size_t>(Src.Size)), Content);
  EXPECT_EQ(Src.Used, Src.Size);
  EXPECT_GT(Src.Lead, Src.Size);
  EXPECT_EQ(Allocator.Live(), 1);
}

TEST_F(CarryTailTest, AFailedGrowthLeavesBothBlocksAsTheyWere) {
  const std::string Content = FillSrc(0, 1);
  AllocPageBlock(0, 1, Dest);
  Put(Dest.Data, "kept");
  Dest.Used = 4;
  const TPageBlock Before = Dest;
  Allocator.FailNth = Allocator.Requests + 1;
  EXPECT_THROW(CarryTail(Dest, Src, PageSize + 1), EOutOfMemory);
  EXPECT_EQ(Dest.Origin, Before.Origin);
  EXPECT_EQ(Dest.Lead, Before.Lead);
  EXPECT_EQ(Dest.Used, 4);
  EXPECT_EQ(At(Dest.Data, 4), "kept");
  EXPECT_EQ(At(Src.Data, Content.size()), Content);
  EXPECT_EQ(Allocator.Live(), 2);
}

// With the run time's allocator, a released block comes back for the next
// block of its size (a file opened after another's Done finds its memory
// faulted in already), and a block of another size is a new allocation.
TEST(FreePageBlockTest, ARunTimeBlockReleasedIsTheNextOneOfItsSize) {
  TPageBlock A;
  AllocPageBlock(1, BlockPages, A);
  void* const Origin = A.Origin;
  A.Data[0] = 0x5A;
  FreePageBlock(A);
  TPageBlock B, C;
  AllocPageBlock(1, BlockPages, B);
  EXPECT_EQ(B.Origin, Origin);
  AllocPageBlock(1, BlockPages / 2, C);
  EXPECT_NE(C.Origin, Origin);
  FreePageBlock(C);
  FreePageBlock(B);
}

// Of two kept blocks the one released last comes back first: it is the one
// most likely still in the caches (the block a writer just filled).
TEST(FreePageBlockTest, TheBlockReleasedLastIsTheFirstToComeBack) {
  TPageBlock A, B;
  AllocPageBlock(0, BlockPages, A);
  AllocPageBlock(0, BlockPages, B);
  void* const First = A.Origin;
  void* const Last = B.Origin;
  FreePageBlock(A);
  FreePageBlock(B);
  TPageBlock C, D;
  AllocPageBlock(0, BlockPages, C);
  AllocPageBlock(0, BlockPages, D);
  EXPECT_EQ(C.Origin, Last);
  EXPECT_EQ(D.Origin, First);
  FreePageBlock(D);
  FreePageBlock(C);
}

}  // namespace
