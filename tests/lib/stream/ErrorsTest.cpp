// The face's failures as a C++ user takes them: codes that compare equal to
// the fitting std::errc alike on both platforms, and file_error, a
// std::system_error whose what() is one line naming the operation, the file
// and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Stream.h>
#include "lib/core/SeamFaults.h"
#include "support/HandleCount.h"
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
  Brimsels::TCachedFileWriter Holder;  // the library's own writer shares nothing while it is open
  Holder.Open(Held, false);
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
  Holder.Done();
}

// A name that cannot be opened gives the reader the code it gives the
// writer, in every form of the face that opens by name: reader::open,
// writer::open, lines (split at line ends and at a byte of the caller's),
// chunks, and the raised file_error of the reader, the writer and lines. The
// names: a missing folder, a folder, a file taken for a folder, a character
// Windows refuses in a name, and a character the ANSI code page cannot spell
// in a missing folder (while names are opened by their ANSI text the face
// refuses it as unspellable, and once they are opened by their wide text the
// folder is missing; either way both sides give one code). Thousands of
// such failed opens leave no handle open.
TEST(StreamErrorsTest, TheReaderAndTheWriterRefuseAnUnopenableNameWithOneCode) {
  TTempDir Dir;
  const std::filesystem::path Folder = std::filesystem::u8path(Dir.Path());
  std::filesystem::create_directory(Folder / "sub");
  Brimsels::writer(Folder / "plain.txt").close();
  struct TCase {
    const char* What;
    std::filesystem::path Name;
    std::vector<int> Codes;  // the code both give: any one of these
  };
  std::vector<TCase> Cases = {
      {"a missing folder", Folder / "no-folder" / "x.txt", {3}},    // ERROR_PATH_NOT_FOUND
      {"a folder", Folder / "sub", {336}},                           // codes::is_a_directory
#ifdef _WIN32
      {"a file taken for a folder", Folder / "plain.txt" / "x.txt", {3}},  // ERROR_PATH_NOT_FOUND
#else
      {"a file taken for a folder", Folder / "plain.txt" / "x.txt", {267}},  // ENOTDIR: ERROR_DIRECTORY
#endif
#ifdef _WIN32
      {"a character Windows refuses", Folder / "a<b", {123}},        // ERROR_INVALID_NAME
      {"an unspellable folder", Folder / std::filesystem::u8path(u8"\u65e5\u672c\u0101") / "x.txt",
       {1113, 3}},                                                   // no_unicode_translation, or missing
#else
      {"an unspellable folder", Folder / std::filesystem::u8path(u8"\u65e5\u672c\u0101") / "x.txt", {3}},
#endif
  };
  const auto Codes = [](const std::filesystem::path& Name) {
    std::vector<std::pair<const char*, int>> Got;
    std::error_code Ec;
    { Brimsels::writer W(Name, Ec); }
    Got.emplace_back("writer(Name, Ec)", Ec.value());
    {
      Brimsels::writer W;
      W.open(Name, Ec);
    }
    Got.emplace_back("writer.open", Ec.value());
    { Brimsels::reader R(Name, Ec); }
    Got.emplace_back("reader(Name, Ec)", Ec.value());
    {
      Brimsels::reader R;
      R.open(Name, Ec);
    }
    Got.emplace_back("reader.open", Ec.value());
    { auto Range = Brimsels::lines(Name, Brimsels::line_end::crlf, Ec); }
    Got.emplace_back("lines", Ec.value());
    { auto Range = Brimsels::lines(Name, ';', Ec); }
    Got.emplace_back("lines at ';'", Ec.value());
    { auto Range = Brimsels::chunks(Name, Ec); }
    Got.emplace_back("chunks", Ec.value());
    const auto Raised = [](const auto& Open) {
      try {
        Open();
      } catch (const Brimsels::file_error& E) {
        return E.code().value();
      }
      return 0;
    };
    Got.emplace_back("writer", Raised([&] { Brimsels::writer W(Name); }));
    Got.emplace_back("reader", Raised([&] { Brimsels::reader R(Name); }));
    Got.emplace_back("lines, raised", Raised([&] { auto Range = Brimsels::lines(Name); }));
    return Got;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto Got = Codes(C.Name);
    const int Writer = Got.front().second;
    EXPECT_NE(std::find(C.Codes.begin(), C.Codes.end(), Writer), C.Codes.end()) << "the writer's code " << Writer;
    for (const auto& [Form, Code] : Got) EXPECT_EQ(Code, Writer) << Form;
  }
  const int64_t Before = OpenHandleCount();
  for (int Round = 0; Round < 100; ++Round)
    for (const TCase& C : Cases) Codes(C.Name);
  EXPECT_EQ(OpenHandleCount(), Before);
  EXPECT_FALSE(std::filesystem::exists(Folder / "no-folder")) << "a failed open made a folder";
}

}  // namespace
