#include "bench/SmallFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "bench/ChildRun.h"
#include "bench/Clock.h"
#include "bench/Content.h"
#include "bench/JobOutcome.h"
#include "bench/WriteFully.h"
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Stream.h>

using namespace Brimsels;

namespace {

constexpr const char* WriteFolder = "smallfiles_out";
constexpr const char* ReadFolder = "smallfiles_in";
constexpr size_t PlainBuffer = 256 * 1024;  // the one buffer of the plain loops

// The job of the running child: its shape, set before the fork.
TSmallFilesShape GShape;

// Writers, readers and the check all name files through here, so a folder and an index are enough
// to meet on the same file: index 12 of the write folder is smallfiles_out/f12.
std::string FileName(const char* Folder, int32_t I) { return std::string(Folder) + "/f" + std::to_string(I); }

// The bytes of every file: the start of the write job's content, whose byte
// sum gives the read half's check.
const std::string& FileBytes() {
  // Kept between calls and rebuilt only when the shape's size changes. RunSmallFiles calls this in
  // the parent before the first round, so the children inherit the finished string and need not
  // build it.
  static std::string Bytes;
  if (Bytes.size() != static_cast<size_t>(GShape.Size)) {
    Bytes.clear();
    while (Bytes.size() < static_cast<size_t>(GShape.Size)) Bytes += OnePass();
    // Whole passes overshoot the size and the cut makes it exact. The last line may end
    // mid-number, which does no harm because the readers here add bytes and parse nothing.
    Bytes.resize(static_cast<size_t>(GShape.Size));
  }
  return Bytes;
}

// Bytes are taken as unsigned, and the sum needs 64 bits: 10,000 files of 65,536 bytes could reach
// 167,116,800,000 at 255 a byte.
int64_t ByteSum(const void* Data, size_t Size) {
  const auto* P = static_cast<const uint8_t*>(Data);
  int64_t Sum = 0;
  for (size_t I = 0; I < Size; ++I) Sum += P[I];
  return Sum;
}

// All files of a shape hold the same bytes, so one file's sum times the number of files is the
// total.
int64_t ExpectedReadSum() { return ByteSum(FileBytes().data(), FileBytes().size()) * GShape.Files; }

// A write half's check, outside its timer: every file has the size, and every
// 97th file (the last too) the bytes.
TJobOutcome CheckedWrite(int64_t T0, bool Ok, const std::string& Why) {
  // Has to come before the loop, or the stat calls and the reading back would count as writing
  // time.
  TJobOutcome R = Timed(T0, Ok, GShape.Files, Why);
  const std::string& Want = FileBytes();
  std::string Got;
  // Stops at the first bad file, so the detail names that one. A run that failed while writing
  // skips the loop and keeps its own reason.
  for (int32_t I = 0; I < GShape.Files && R.Ok; ++I) {
    struct stat St {};
    const std::string Name = FileName(WriteFolder, I);
    if (stat(Name.c_str(), &St) != 0 || St.st_size != GShape.Size) {
      R.Ok = false;
      R.SetDetail(Name + ": wrong size");
      break;
    }
    // Of 10,000 files this reads 105: indexes 0, 97 and so on to 9,991, then 9,999. Of 1,000 files
    // it reads 12.
    if (I % 97 != 0 && I != GShape.Files - 1) continue;
    FILE* F = std::fopen(Name.c_str(), "rb");
    // Wiped for each file, so bytes left from the one before cannot pass for this one's. A file
    // that is too long was already refused by the size test.
    Got.assign(Want.size(), '\0');
    const bool Same = F != nullptr && std::fread(Got.data(), 1, Got.size(), F) == Got.size() && Got == Want;
    if (F != nullptr) std::fclose(F);
    if (!Same) {
      R.Ok = false;
      R.SetDetail(Name + ": wrong bytes");
    }
  }
  return R;
}

TJobOutcome CachedWriter(const std::string&) {
  const std::string& Bytes = FileBytes();
  const int64_t T0 = NowNs();
  for (int32_t I = 0; I < GShape.Files; ++I) {
    TCachedFileWriter W;
    W.Open(FileName(WriteFolder, I), true);
    W.Write(Bytes.data(), GShape.Size);
    W.Done();
  }
  // No status is taken from the library in the loop, so the verdict rests on what CheckedWrite
  // finds on disk.
  return CheckedWrite(T0, true, "");
}

TJobOutcome FaceWriter(const std::string&) {
  const std::string& Bytes = FileBytes();
  const int64_t T0 = NowNs();
  for (int32_t I = 0; I < GShape.Files; ++I) {
    Brimsels::writer W(FileName(WriteFolder, I));
    W.write(std::string_view(Bytes));
    W.close();
  }
  return CheckedWrite(T0, true, "");
}

// What a user writes by hand: one buffer, filled and written out.
TJobOutcome PlainWrite(const std::string&) {
  const std::string& Bytes = FileBytes();
  // Static, which keeps 256 KiB off the stack and lets one buffer serve all the files.
  static char Buffer[PlainBuffer];
  const int64_t T0 = NowNs();
  bool Ok = true;
  for (int32_t I = 0; I < GShape.Files && Ok; ++I) {
    const int Fd = open(FileName(WriteFolder, I).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) return Timed(T0, false, I, Errno("open"));
    // A 64 KiB file goes out in one piece, a 1 MiB file in four.
    for (size_t At = 0; At < Bytes.size() && Ok; At += PlainBuffer) {
      const size_t N = std::min(PlainBuffer, Bytes.size() - At);
      std::memcpy(Buffer, Bytes.data() + At, N);
      Ok = WriteFully(Fd, Buffer, N);
    }
    // close stands first so that it runs even after a failed write; the other way round, the short
    // circuit would leave the descriptor open.
    Ok = close(Fd) == 0 && Ok;
  }
  return CheckedWrite(T0, Ok, Ok ? "" : Errno("write"));
}

TJobOutcome StdioWrite(const std::string&) {
  const std::string& Bytes = FileBytes();
  const int64_t T0 = NowNs();
  bool Ok = true;
  for (int32_t I = 0; I < GShape.Files && Ok; ++I) {
    FILE* F = std::fopen(FileName(WriteFolder, I).c_str(), "wb");
    if (F == nullptr) return Timed(T0, false, I, Errno("fopen"));
    Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
    // fwrite may leave bytes in the stream's buffer, so a full disk can show up only here. The
    // result of fclose therefore counts too.
    Ok = std::fclose(F) == 0 && Ok;
  }
  return CheckedWrite(T0, Ok, Ok ? "" : Errno("fwrite"));
}

TJobOutcome CachedReader(const std::string&) {
  const int64_t T0 = NowNs();
  int64_t Sum = 0;
  for (int32_t I = 0; I < GShape.Files; ++I) {
    TCachedFileReader R;
    R.Open(FileName(ReadFolder, I), true);
    // The block is summed before Finishing is tested, or the last one would be lost. Cursor moves
    // on by Remaining before that is zeroed, and both are set before Flush, which then finds the
    // block used up.
    for (;;) {
      Sum += ByteSum(R.Cursor, static_cast<size_t>(R.Remaining));
      if (R.Finishing) break;
      R.Cursor += R.Remaining;
      R.Remaining = 0;
      R.Flush();
    }
    R.Done();
  }
  return Summed(T0, Sum, ExpectedReadSum());
}

TJobOutcome FaceChunks(const std::string&) {
  const int64_t T0 = NowNs();
  int64_t Sum = 0;
  // The chunk sizes are the library's affair; the sum is the same wherever the cuts fall.
  for (int32_t I = 0; I < GShape.Files; ++I)
    for (std::span<const std::byte> Chunk : Brimsels::chunks(FileName(ReadFolder, I)))
      Sum += ByteSum(Chunk.data(), Chunk.size());
  return Summed(T0, Sum, ExpectedReadSum());
}

TJobOutcome PlainRead(const std::string&) {
  static uint8_t Buffer[PlainBuffer];
  const int64_t T0 = NowNs();
  int64_t Sum = 0;
  for (int32_t I = 0; I < GShape.Files; ++I) {
    const int Fd = open(FileName(ReadFolder, I).c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return Timed(T0, false, I, Errno("open"));
    for (;;) {
      const ssize_t N = read(Fd, Buffer, sizeof Buffer);
      // An interrupted read has delivered nothing and is simply repeated. Zero is the end of the
      // file; another error also ends it, and the bytes not read are then missing from Sum.
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Sum += ByteSum(Buffer, static_cast<size_t>(N));
    }
    close(Fd);
  }
  return Summed(T0, Sum, ExpectedReadSum());
}

TJobOutcome StdioRead(const std::string&) {
  static uint8_t Buffer[PlainBuffer];
  const int64_t T0 = NowNs();
  int64_t Sum = 0;
  for (int32_t I = 0; I < GShape.Files; ++I) {
    FILE* F = std::fopen(FileName(ReadFolder, I).c_str(), "rb");
    if (F == nullptr) return Timed(T0, false, I, Errno("fopen"));
    size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0) Sum += ByteSum(Buffer, N);
    std::fclose(F);
  }
  return Summed(T0, Sum, ExpectedReadSum());
}

// Empties Folder (made when missing); false when it cannot be made.
bool FreshFolder(const char* Folder) {
  // Opening the folder doubles as the test that it exists. Skipping names that begin with a dot
  // keeps the folder's own two entries away from unlink.
  if (DIR* D = opendir(Folder)) {
    while (const dirent* E = readdir(D))
      if (E->d_name[0] != '.') unlink((std::string(Folder) + "/" + E->d_name).c_str());
    closedir(D);
    return true;
  }
  return mkdir(Folder, 0755) == 0;
}

void RunRound(std::vector<TContenderResults>& List, int32_t Round, int32_t Rounds, const std::string& Label,
              TProgress& Progress) {
  const size_t N = List.size();
  for (size_t Step = 0; Step < N; ++Step) {
    // The starting place moves on by one each round: with four contenders, round 1 runs 0, 1, 2, 3
    // and round 2 runs 1, 2, 3, 0, so none always goes first.
    TContenderResults& C = List[(Step + static_cast<size_t>(Round - 1)) % N];
    const bool IsWrite = C.Contender.Job == TJobKind::Write;
    Progress.Show(ProgressText(Round, Rounds, IsWrite ? "write" : "read", Step + 1, N, Label + ", " + C.Contender.Name));
    // Done in the parent, outside the child's timer. Writers then create files instead of
    // truncating old ones, and the check cannot meet another contender's output.
    if (IsWrite) FreshFolder(WriteFolder);
    TRoundResult R;
    R.Round = Round;
    R.Order = static_cast<int32_t>(Step + 1);
    const auto Run = C.Contender.Run;
    R.Child = RunInChild([Run] { return Run(""); });
    R.Ok = R.Child.Outcome.Ok;
    R.Check = R.Child.Outcome.Detail;
    Progress.Clear();
    const double Ms = static_cast<double>(R.Child.Outcome.ElapsedNs) / 1e6;
    std::printf("  round %d  %-18s %-36s %9.1f ms %9.0f files/s  %s\n", Round, Label.c_str(),
                C.Contender.Name.c_str(), Ms, Ms > 0 ? GShape.Files / (Ms / 1e3) : 0.0,
                R.Ok ? "ok" : ("FAIL: " + R.Check).c_str());
    // Failed rounds are kept as well, so the contenders of a list have equally many rounds.
    C.Rounds.push_back(R);
  }
}

// Keeps the order of SmallFilesContenders whatever the order in Only. A key given twice still
// selects once, and a key of the other half selects nothing here.
std::vector<TContenderResults> Selected(TJobKind Job, const std::vector<std::string>& Only) {
  std::vector<TContenderResults> List;
  for (const TContender& C : SmallFilesContenders(Job)) {
    bool Take = Only.empty();
    for (const std::string& K : Only) Take = Take || K == C.Key;
    if (Take) List.push_back({C, {}});
  }
  return List;
}

}  // namespace

std::vector<TSmallFilesShape> SmallFilesShapes() {
  return {{"10,000 x 4 KiB", 10000, 4 * 1024},
          {"10,000 x 64 KiB", 10000, 64 * 1024},
          {"1,000 x 1 MiB", 1000, 1024 * 1024}};
}

// The report finds its yardstick by the keys plain_write and plain_read and judges the rows with
// the Library role, so changing either here changes the verdicts.
std::vector<TContender> SmallFilesContenders(TJobKind Job) {
  using R = TContenderRole;
  if (Job == TJobKind::Write)
    return {
        {Job, R::Library, "CachedFileWriter (async)", "cached_writer", false, CachedWriter},
        {Job, R::Library, "C++ face: writer::write", "face_writer", false, FaceWriter},
        {Job, R::Peer, "open/write/close, one buffer", "plain_write", false, PlainWrite},
        {Job, R::Peer, "stdio fopen/fwrite/fclose", "stdio_write", false, StdioWrite},
    };
  return {
      {Job, R::Library, "CachedFileReader (async)", "cached_reader", false, CachedReader},
      {Job, R::Library, "C++ face: chunks()", "face_chunks", false, FaceChunks},
      {Job, R::Peer, "open/read/close, one buffer", "plain_read", false, PlainRead},
      {Job, R::Peer, "stdio fopen/fread/fclose", "stdio_read", false, StdioRead},
  };
}

std::vector<TSmallFilesRun> RunSmallFiles(int32_t Rounds, const std::vector<std::string>& Only, TProgress& Progress) {
  std::vector<TSmallFilesRun> Runs;
  for (const TSmallFilesShape& Shape : SmallFilesShapes()) {
    // Must precede FileBytes and the first child, as both go by this global.
    GShape = Shape;
    TSmallFilesRun Run{Shape, Selected(TJobKind::Write, Only), Selected(TJobKind::Read, Only)};
    // The read half reads files made once, here, and left in the page cache:
    // the job is what each file costs, not the disk.
    FreshFolder(ReadFolder);
    {
      const std::string& Bytes = FileBytes();
      for (int32_t I = 0; I < Shape.Files; ++I) {
        const int Fd = open(FileName(ReadFolder, I).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A failure is reported and the loop goes on; the readers then meet the missing or short
        // file themselves.
        if (Fd < 0 || !WriteFully(Fd, Bytes.data(), Bytes.size())) std::perror("brimbench: small files");
        if (Fd >= 0) close(Fd);
      }
    }
    for (int32_t Round = 1; Round <= Rounds; ++Round) {
      std::printf("%s: round %d of %d\n", Shape.Label.c_str(), Round, Rounds);
      if (!Run.Write.empty()) RunRound(Run.Write, Round, Rounds, Shape.Label, Progress);
      if (!Run.Read.empty()) RunRound(Run.Read, Round, Rounds, Shape.Label, Progress);
    }
    // rmdir removes only empty folders, hence the emptying first. FreshFolder also creates a
    // missing one, as when no writer was selected.
    FreshFolder(WriteFolder);
    FreshFolder(ReadFolder);
    rmdir(WriteFolder);
    rmdir(ReadFolder);
    Runs.push_back(std::move(Run));
  }
  return Runs;
}
