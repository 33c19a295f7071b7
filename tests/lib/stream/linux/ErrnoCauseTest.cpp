// Each errno the Linux back end meets reaches the face's code with its cause:
// the code compares equal to that errno's own std::errc, whether the open, a
// write or the close met it, and in the reader as in the writer. Faults of
// the seam for the causes no test can make, the real thing for those it can.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <Brimsels/stream/Stream.h>
#include <Brimsels/platform/testing/FaultSeam.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

struct TCause {
  int Errno;
  std::errc Condition;
};

// EDQUOT has no std::errc of its own; a full quota is a full disk to the caller.
const TCause kCauses[] = {
    {ENOENT, std::errc::no_such_file_or_directory},
    {ENAMETOOLONG, std::errc::filename_too_long},
    {EROFS, std::errc::read_only_file_system},
    {ENOTDIR, std::errc::not_a_directory},
    {ELOOP, std::errc::too_many_symbolic_link_levels},
    {EMFILE, std::errc::too_many_files_open},
    {ENFILE, std::errc::too_many_files_open_in_system},
    {EEXIST, std::errc::file_exists},
    {ENOSPC, std::errc::no_space_on_device},
    {EDQUOT, std::errc::no_space_on_device},
    {EACCES, std::errc::permission_denied},
    {EPERM, std::errc::operation_not_permitted},
    {EBUSY, std::errc::device_or_resource_busy},
    {ETXTBSY, std::errc::text_file_busy},
    {EFBIG, std::errc::file_too_large},
    {EINVAL, std::errc::invalid_argument},
    {EIO, std::errc::io_error},
    {ENOMEM, std::errc::not_enough_memory},
    {EXDEV, std::errc::cross_device_link},
    {ECANCELED, std::errc::operation_canceled},
    {EAGAIN, std::errc::resource_unavailable_try_again},
};

TEST(StreamErrnoCause, AnOpenRefusedWithAnErrnoKeepsItsCause) {
  TTempDir Dir;
  const std::string Name = Dir.File("f.txt");
  WriteWholeFile(Name, "kept\n");
  for (const TCause& C : kCauses) {
    SCOPED_TRACE(std::generic_category().message(C.Errno));
    // A writer's open first tries to create the file, and EEXIST tells it
    // that the file is there to be opened: no failure of a writer's open.
    if (C.Errno != EEXIST) {
      std::error_code Ec;
      sys::ScopedFault Fault({sys::Op::Open, 1, C.Errno});
      writer W(Name, Ec);
      EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
      EXPECT_EQ(Ec.message(), std::make_error_condition(C.Condition).message());
    }
    {
      std::error_code Ec;
      sys::ScopedFault Fault({sys::Op::Open, 1, C.Errno});
      line_range Lines = lines(Name, line_end::crlf, Ec);
      EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
    }
    // The throwing form carries the same code.
    try {
      sys::ScopedFault Fault({sys::Op::Open, 1, C.Errno});
      reader R(Name);
      ADD_FAILURE() << "the open was taken";
    } catch (const file_error& E) {
      EXPECT_EQ(E.code(), C.Condition) << E.what();
    }
  }
  EXPECT_EQ(ReadWholeFile(Name), "kept\n");
}

// A write the system refuses, in either mode: the close reports its cause.
TEST(StreamErrnoCause, AWriteRefusedWithAnErrnoKeepsItsCause) {
  TTempDir Dir;
  for (const mode Mode : {mode::async, mode::sync}) {
    for (const TCause& C : kCauses) {
      SCOPED_TRACE(std::generic_category().message(C.Errno));
      std::error_code Ec;
      writer W(Dir.File("w.txt"), Ec, Mode);
      ASSERT_FALSE(Ec) << Ec.message();
      W.write_line("data");
      sys::ScopedFault Fault({Mode == mode::async ? sys::Op::Pwrite : sys::Op::Write, 1, C.Errno});
      W.close(Ec);
      EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
    }
  }
}

// What a test can make for real: a name too long, a file taken for a
// directory, a loop of symbolic links, a directory taken for a file.
TEST(StreamErrnoCause, RealCausesCompareWithTheirOwnCondition) {
  TTempDir Dir;
  WriteWholeFile(Dir.File("plain"), "x");
  ASSERT_EQ(symlink("loop2", Dir.File("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", Dir.File("loop2").c_str()), 0);
  const struct {
    std::string Name;
    std::errc Condition;
  } Cases[] = {
      {Dir.File(std::string(300, 'n')), std::errc::filename_too_long},
      {Dir.File("plain/child"), std::errc::not_a_directory},
      {Dir.File("loop1"), std::errc::too_many_symbolic_link_levels},
      {Dir.Path(), std::errc::is_a_directory},
      {Dir.File("missing/child"), std::errc::no_such_file_or_directory},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::error_code Ec;
    writer W(C.Name, Ec);
    EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
    reader R(C.Name, Ec);
    EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
  }
}

}  // namespace
