// The face's failures as a C++ user takes them: codes that compare equal to
// the fitting std::errc alike on both platforms, and file_error, a
// std::system_error whose what() is one line naming the operation, the file
// and the cause.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

TEST(StreamErrorsTest, CodesCompareEqualToTheirPortableConditions) {
  struct TCase {
    int Code;
    std::errc Condition;
  };
  const TCase Cases[] = {
      {2, std::errc::no_such_file_or_directory},  {3, std::errc::no_such_file_or_directory},
      {5, std::errc::permission_denied},          {32, std::errc::device_or_resource_busy},
      {33, std::errc::device_or_resource_busy},   {112, std::errc::no_space_on_device},
      {223, std::errc::file_too_large},           {336, std::errc::is_a_directory},
      {267, std::errc::not_a_directory},          {109, std::errc::broken_pipe},
      {0x20000000 + 28, std::errc::no_space_on_device},  // an errno without a Win32 code (ENOSPC)
  };
  for (const TCase& C : Cases) {
    const std::error_code Ec = Brimsels::make_error_code(static_cast<uint32_t>(C.Code));
    EXPECT_EQ(Ec, C.Condition) << C.Code;
    EXPECT_EQ(Ec.message(), std::make_error_condition(C.Condition).message()) << C.Code;
  }
  // A code without a portable meaning keeps the system's text, on one line.
  const std::string Text = Brimsels::make_error_code(1784).message();
  EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos) << Text;
  EXPECT_FALSE(Text.empty());
}

// What a user hands the face by mistake: a missing file, a missing folder,
// a directory, a file another opener holds; and a file the system refuses
// (access denied, which only a directory turns into is_a_directory).
TEST(StreamErrorsTest, FailedOpensNameTheirCauseAsCodeAndAsException) {
  TTempDir Dir;
  const std::string Held = Dir.File("held.txt");
  Brimsels::writer Holder(Held);  // shares nothing while it is open
  const std::string Plain = Dir.File("plain.txt");
  Brimsels::writer(Plain).close();
  struct TCase {
    std::string Name;
    bool Reading;
    std::errc Condition;
    bool Denied = false;  // the system refuses the open with access denied
  };
  const TCase Cases[] = {
      {Dir.File("missing.txt"), true, std::errc::no_such_file_or_directory},
      {Dir.File("no-folder/x.txt"), false, std::errc::no_such_file_or_directory},
      {Dir.Path(), true, std::errc::is_a_directory},
      {Dir.Path(), false, std::errc::is_a_directory},
      {Held, true, std::errc::device_or_resource_busy},
      {Held, false, std::errc::device_or_resource_busy},
      {Plain, true, std::errc::permission_denied, true},
      {Plain, false, std::errc::permission_denied, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name + (C.Reading ? " read" : " written"));
    const auto Attempt = [&](const auto& Open) {
      if (!C.Denied) return Open();
      sys::ScopedFault Fault(seam::Fail(seam::OpenCall(), 1, seam::TCause::AccessDenied));
      Open();
    };
    std::error_code Ec;
    Attempt([&] {
      if (C.Reading)
        Brimsels::reader(C.Name, Ec);
      else
        Brimsels::writer(C.Name, Ec);
    });
    EXPECT_EQ(Ec, C.Condition) << Ec.value() << " " << Ec.message();
    try {
      Attempt([&] {
        if (C.Reading)
          Brimsels::reader R(C.Name);
        else
          Brimsels::writer W(C.Name);
      });
      ADD_FAILURE() << "opened";
    } catch (const std::system_error& E) {
      EXPECT_EQ(E.code(), C.Condition);
      const auto* File = dynamic_cast<const Brimsels::file_error*>(&E);
      ASSERT_NE(File, nullptr);
      EXPECT_EQ(File->path(), C.Name);
      EXPECT_EQ(std::string(E.what()), "cannot open \"" + C.Name + "\" for " + (C.Reading ? "reading" : "writing") +
                                           ": " + std::make_error_condition(C.Condition).message());
    }
  }
}

}  // namespace
