// What the CreateFileA hook remembers, and the sector size the
// GetDiskFreeSpaceA hook reports.
#include <cstdint>
#include <vector>

#include "SeamFile.h"

using namespace Brimsels;

namespace {

// Checks the records kept for opens made through CreateFileA, from two sides: LastCreateFileCall
// gives the latest call, failed or not, and QueryHandleInfo gives the call behind a handle that is
// still open. Tests open real files in the fixture's folder, compare the records through
// ExpectCall, then close the handles and ask again. The last test is separate: it takes a volume's
// real geometry first, sets an override and compares against that baseline. The fixture's TearDown
// clears faults and the override, so tests may run in any order.
class HandleInfo : public TSeamTest {};

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others. Result is compared
// too, which ties a record to its handle, or to INVALID_HANDLE_VALUE for a failed open.
void ExpectCall(const TCreateFileCall& Call, const std::string& Name, DWORD Access, DWORD Share, DWORD Disposition,
                DWORD Flags, HANDLE Result) {
  EXPECT_EQ(Call.FileName, Name);
  EXPECT_EQ(Call.DesiredAccess, Access);
  EXPECT_EQ(Call.ShareMode, Share);
  EXPECT_EQ(Call.CreationDisposition, Disposition);
  EXPECT_EQ(Call.FlagsAndAttributes, Flags);
  EXPECT_EQ(Call.Result, Result);
}

TEST_F(HandleInfo, EveryHandleKeepsItsArgumentsUntilCloseHandle) {
  const DWORD Flags = FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN;
  const HANDLE First = CreateFileA(FName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, Flags, nullptr);
  ASSERT_TRUE(HandleIsFile(First));
  ExpectCall(LastCreateFileCall(), FName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, Flags, First);
  // Opens the same file again while First is still open. The share modes must fit both ways: First
  // allows readers, and this call has to allow writing because First holds GENERIC_WRITE. Without
  // FILE_SHARE_WRITE it would fail with a sharing violation.
  const HANDLE Second = CreateFileA(FName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(HandleIsFile(Second));

  TCreateFileCall Info;
  ASSERT_TRUE(QueryHandleInfo(First, Info));
  // Asked only after the second open, so a single record overwritten by each call would fail here.
  ExpectCall(Info, FName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, Flags, First);
  ASSERT_TRUE(QueryHandleInfo(Second, Info));
  ExpectCall(Info, FName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, Second);

  ASSERT_TRUE(CloseHandle(First));
  EXPECT_FALSE(QueryHandleInfo(First, Info));
  EXPECT_TRUE(QueryHandleInfo(Second, Info));
  ASSERT_TRUE(CloseHandle(Second));
  EXPECT_FALSE(QueryHandleInfo(Second, Info));
  // The last call stays what it was.
  EXPECT_EQ(LastCreateFileCall().Result, Second);
}

TEST_F(HandleInfo, HandlesFromElsewhereAreNotKnown) {
  // A duplicate of a handle CreateFile made is another handle on the file.
  const HANDLE Opened = CreateFileA(FName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_TRUE(HandleIsFile(Opened));
  HANDLE Other = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Opened, GetCurrentProcess(), &Other, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  CloseHandle(Opened);
  ASSERT_TRUE(HandleIsFile(Other));
  TCreateFileCall Info;
  EXPECT_FALSE(QueryHandleInfo(Other, Info));
  EXPECT_FALSE(QueryHandleInfo(GetStdHandle(STD_OUTPUT_HANDLE), Info));
  CloseHandle(Other);
}

// Handle values here are no small numbers, and the hooks keep a map rather
// than the Linux back end's fixed table: every handle is remembered whatever
// its value, past 4096 included, and a value no open gave is simply unknown.
TEST_F(HandleInfo, HandlesOfAnyValueAreRememberedAndOthersUnknown) {
  std::vector<HANDLE> Handles;
  // The handles stay open together, so no value is reused. Windows handle values are multiples of
  // four, so 2500 of them spread over about 10000, well past 4096.
  for (int I = 0; I < 2500; ++I) {
    // Even indexes are overlapped and odd ones are not, so a record mixed up with its neighbour's
    // shows in the flags. OPEN_ALWAYS creates the file on the first pass and opens it on the rest.
    const HANDLE H = CreateFileA(FName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, I % 2 == 0 ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    ASSERT_TRUE(HandleIsFile(H)) << I << ": " << GetLastError();
    Handles.push_back(H);
  }
  const auto Value = [](HANDLE H) { return reinterpret_cast<uintptr_t>(H); };
  EXPECT_GT(Value(Handles.back()), 4096u) << "the opens did not reach past the Linux table's size";
  TCreateFileCall Info;
  for (size_t I = 0; I < Handles.size(); ++I) {
    ASSERT_TRUE(QueryHandleInfo(Handles[I], Info)) << I;
    EXPECT_EQ(Info.FlagsAndAttributes, I % 2 == 0 ? static_cast<DWORD>(FILE_FLAG_OVERLAPPED) : 0u);
  }
  // Null, a large value, and all bits set, which is INVALID_HANDLE_VALUE: a failed open must not
  // leave an entry under that value.
  for (uintptr_t Unknown : {uintptr_t{0}, uintptr_t{0x7FFFFFF0}, ~uintptr_t{0}}) {
    EXPECT_FALSE(QueryHandleInfo(reinterpret_cast<HANDLE>(Unknown), Info)) << Unknown;
  }
  for (HANDLE H : Handles) ASSERT_TRUE(CloseHandle(H));
  for (HANDLE H : Handles) EXPECT_FALSE(QueryHandleInfo(H, Info));
}

// A failed call is the last call too, and the hook leaves the caller the
// system's own error (also the one a success sets).
TEST_F(HandleInfo, LastCallKeepsFailuresAndTheSystemsError) {
  const std::string Missing = FDir.File("missing.dat");
  EXPECT_EQ(CreateFileA(Missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ExpectCall(LastCreateFileCall(), Missing, GENERIC_READ, 0, OPEN_EXISTING, 0, INVALID_HANDLE_VALUE);

  // The file has to exist first: OPEN_ALWAYS then succeeds and still sets ERROR_ALREADY_EXISTS,
  // the success case that the hook must not disturb.
  WriteWholeFile(FName, "x");
  {
    TFile Existing(FName, 0, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }

  {
    // The file exists and the handle above is closed by now, so the open has no real cause to fail
    // and the error can only be the injected one.
    sys::ScopedFault Fault({sys::Op::CreateFile, 1, ERROR_TOO_MANY_OPEN_FILES});
    EXPECT_EQ(CreateFileA(FName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
  }
  // The arguments match those of the earlier failure except for the name, so FName proves that the
  // faulted call was recorded too.
  ExpectCall(LastCreateFileCall(), FName, GENERIC_READ, 0, OPEN_EXISTING, 0, INVALID_HANDLE_VALUE);
}

struct TGeometry {
  DWORD SectorsPerCluster = 0;
  DWORD BytesPerSector = 0;
  DWORD FreeClusters = 0;
  DWORD TotalClusters = 0;
  // Widens before multiplying, so the product cannot wrap at 32 bits. For example, 8 sectors of
  // 512 bytes give 4096.
  uint64_t ClusterBytes() const { return uint64_t{SectorsPerCluster} * BytesPerSector; }
};

// Returns a value, so it cannot use ASSERT; a failed query is recorded and the caller goes on. The
// caller's check for a zero sector size stops the test in that case.
TGeometry Geometry(const std::string& Root) {
  TGeometry G;
  EXPECT_TRUE(GetDiskFreeSpaceA(Root.c_str(), &G.SectorsPerCluster, &G.BytesPerSector, &G.FreeClusters,
                                &G.TotalClusters))
      << GetLastError();
  return G;
}

// The override changes the sector and nothing else that is real: the cluster
// keeps its bytes (at least one sector), the volume its size.
TEST_F(HandleInfo, OverrideBytesPerSectorKeepsTheClusterAndTheVolume) {
  const std::string Root = std::filesystem::path(FDir.Path()).root_path().string();
  const TGeometry Real = Geometry(Root);
  ASSERT_NE(Real.BytesPerSector, 0u);
  // With a real cluster of 4096 bytes, a sector of 4096 leaves cluster and total alone, while
  // 65536 raises the cluster to 65536 and divides the total by 16.
  for (DWORD Sector : {DWORD{4096}, DWORD{65536}}) {
    SCOPED_TRACE(Sector);
    OverrideBytesPerSector(Sector);
    const TGeometry G = Geometry(Root);
    EXPECT_EQ(G.BytesPerSector, Sector);
    const uint64_t Cluster = std::max<uint64_t>(Real.ClusterBytes(), Sector);
    EXPECT_EQ(G.ClusterBytes(), Cluster);
    // Multiplies in 64 bits before dividing; the division rounds down, so a remainder smaller than
    // one new cluster is dropped.
    EXPECT_EQ(G.TotalClusters, static_cast<DWORD>(uint64_t{Real.TotalClusters} * Real.ClusterBytes() / Cluster));
  }
  // Zero removes the override. FreeClusters is not compared, since other writes to the volume may
  // change it between two queries.
  OverrideBytesPerSector(0);
  const TGeometry After = Geometry(Root);
  EXPECT_EQ(After.BytesPerSector, Real.BytesPerSector);
  EXPECT_EQ(After.SectorsPerCluster, Real.SectorsPerCluster);
}

}  // namespace
