// A close that syncs to the device reports a failed sync, as a failed write
// is reported, and still closes the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

TEST(StreamDurableCloseTest, AFailedSyncIsTheCloseFailure) {
  TTempDir Dir;
  const DWORD Want = seam::Raised(seam::TCause::IoError);
  for (const Brimsels::mode Mode : {Brimsels::mode::async, Brimsels::mode::sync}) {
    {
      Brimsels::writer W(Dir.File("sync.txt"), Mode);
      W.write_line("data");
      sys::ScopedFault Fault(seam::Fail(sys::Op::Fdatasync, 1, seam::TCause::IoError));
      try {
        W.sync_and_close();
        ADD_FAILURE() << "the failed sync went unreported";
      } catch (const Brimsels::file_error& E) {
        EXPECT_EQ(E.code().value(), static_cast<int>(Want));
        EXPECT_EQ(E.code(), std::errc::io_error);
        EXPECT_EQ(E.operation(), "close");
      }
      EXPECT_FALSE(W.is_open());
    }
    // A plain close makes no sync: the same fault is never met.
    Brimsels::writer W(Dir.File("plain.txt"), Mode);
    W.write_line("data");
    sys::ScopedFault Fault(seam::Fail(sys::Op::Fdatasync, 1, seam::TCause::IoError));
    W.close();
  }
}

}  // namespace

namespace {

// A durable close of a file the writer created also syncs the directory
// that holds it, once: the file's name is then on the device too. A file
// that existed (emptied or appended to) has its name there already, and a
// plain close syncs nothing. A failed sync of the directory is the close's
// failure.
TEST(StreamDurableCloseTest, ACreatedFileHasItsDirectorySynced) {
  TTempDir Dir;
  const std::string Existing = Dir.File("existing.txt");
  WriteWholeFile(Existing, "old\n");
  const struct {
    const char* Name;
    std::string File;
    open_mode How;
    bool Durable;
    uint64_t DirectorySyncs;
  } Cases[] = {
      {"new, durable", Dir.File("new.txt"), open_mode::truncate, true, 1},
      {"new log, durable", Dir.File("new.log"), open_mode::append, true, 1},
      {"new, plain close", Dir.File("plain.txt"), open_mode::truncate, false, 0},
      {"existing, emptied", Existing, open_mode::truncate, true, 0},
      {"existing, appended", Existing, open_mode::append, true, 0},
  };
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Mode == mode::async ? " async" : " sync"));
      std::remove(C.File.c_str());
      if (C.File == Existing) WriteWholeFile(Existing, "old\n");
      writer W(C.File, Mode, C.How);
      W.write_line("data");
      sys::ResetCallCounts();
      if (C.Durable)
        W.sync_and_close();
      else
        W.close();
      EXPECT_EQ(sys::CallCount(sys::Op::Fsync), C.DirectorySyncs);
      EXPECT_EQ(sys::CallCount(sys::Op::Fdatasync), C.Durable ? 1u : 0u);
    }
  }
  // Without /proc the directory is the one the name was opened by.
  {
    writer W(Dir.File("noproc.txt"));
    W.write_line("data");
    sys::ResetCallCounts();
    sys::ScopedFault Fault({sys::Op::Readlink, 1, ENOENT});
    W.sync_and_close();
    EXPECT_EQ(sys::CallCount(sys::Op::Readlink), 1u);
    EXPECT_EQ(sys::CallCount(sys::Op::Fsync), 1u);
  }
  // The directory's sync refused: the close reports it, the data is there.
  writer W(Dir.File("refused.txt"));
  W.write_line("data");
  sys::ScopedFault Fault({sys::Op::Fsync, 1, EIO});
  std::error_code Ec;
  W.sync_and_close(Ec);
  EXPECT_EQ(Ec, std::errc::io_error) << Ec.message();
  EXPECT_FALSE(W.is_open());
  EXPECT_EQ(ReadWholeFile(Dir.File("refused.txt")), "data\n");
}

}  // namespace
