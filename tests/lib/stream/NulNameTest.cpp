// A name that holds a NUL byte names no file: every way to open one refuses
// it with std::errc::invalid_argument, as a path, a string and a string_view,
// and the file the name runs up to is neither created nor touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <Brimsels/Brimsels.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/stream/Stream.h>
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

// Two raw names in three forms each make six names, and each name goes through six opens that
// report by code and six that raise. The files are checked once, after all of them.
TEST(StreamNulName, EveryOpenRefusesANameWithANul) {
  TTempDir Dir;
  const std::string Before = Dir.File("report.txt");
  WriteWholeFile(Before, "kept\n");
  // The count of 5 takes in the NUL and ".bak". Without it the string would end at the NUL,
  // nothing would be appended, and the name would be plain report.txt.
  const std::string Text = Before + std::string("\0.bak", 5);
  // Here the NUL is the last byte and the file before it does not exist, so an open that stopped
  // at the NUL would create fresh.txt.
  const std::string Fresh = Dir.File("fresh.txt") + std::string(1, '\0');
  for (const std::string& Raw : {Text, Fresh}) {
    const file_name Names[] = {file_name(Raw), file_name(std::string_view(Raw)), file_name(std::filesystem::path(Raw))};
    for (const file_name& Name : Names) {
      ASSERT_TRUE(Name.has_nul());
      // The lambdas hold Name by reference and run within this same pass of the loop. Each returns
      // its code by value, copied before the opened object is destroyed.
      const std::pair<const char*, std::function<std::error_code()>> WithCodes[] = {
          {"writer(Name, Ec)", [&] { std::error_code Ec; writer W(Name, Ec); return Ec; }},
          {"writer(Name, Ec) append", [&] { std::error_code Ec; writer W(Name, Ec, mode::sync, open_mode::append); return Ec; }},
          {"reader(Name, Ec)", [&] { std::error_code Ec; reader R(Name, Ec); return Ec; }},
          {"lines", [&] { std::error_code Ec; auto Range = lines(Name, line_end::lf, Ec); return Ec; }},
          {"lines with a byte", [&] { std::error_code Ec; auto Range = lines(Name, ';', Ec); return Ec; }},
          {"chunks", [&] { std::error_code Ec; auto Range = chunks(Name, Ec); return Ec; }},
      };
      for (const auto& [What, Open] : WithCodes) {
        SCOPED_TRACE(What);
        const std::error_code Ec = Open();
        EXPECT_EQ(Ec, std::errc::invalid_argument) << Ec.message();
      }
      // The same six ways without an error_code, where the refusal has to arrive as a file_error.
      // An exception of another type passes the catch below and fails the test.
      const std::pair<const char*, std::function<void()>> Raising[] = {
          {"writer", [&] { writer W(Name); }},
          {"writer append", [&] { writer W(Name, mode::async, open_mode::append); }},
          {"reader", [&] { reader R(Name); }},
          {"lines", [&] { auto Range = lines(Name); }},
          {"lines with a byte", [&] { auto Range = lines(Name, ';'); }},
          {"chunks", [&] { auto Range = chunks(Name); }},
      };
      for (const auto& [What, Open] : Raising) {
        SCOPED_TRACE(What);
        try {
          Open();
          ADD_FAILURE() << "the name was taken";
        } catch (const file_error& E) {
          EXPECT_EQ(E.code(), std::errc::invalid_argument);
          EXPECT_EQ(E.path(), Name.text());
          // The whole name is shown, its NUL as \0.
          EXPECT_NE(std::string(E.what()).find("\\0"), std::string::npos) << E.what();
          // what() is a C string, so a raw NUL in it would hide all text behind it from this
          // search.
          EXPECT_NE(std::string(E.what()).find("the name holds a NUL byte"), std::string::npos) << E.what();
        }
      }
    }
  }
  // Unchanged text shows that neither the emptying nor the appending writers reached the file.
  EXPECT_EQ(ReadWholeFile(Before), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("fresh.txt")));
}

// The library's own file objects refuse such a name too, with the code of
// an invalid parameter, before anything is opened or emptied.
TEST(StreamNulName, TheLibrarysFileObjectsRefuseItToo) {
  TTempDir Dir;
  const std::string Before = Dir.File("report.txt");
  WriteWholeFile(Before, "kept\n");
  const std::string Name = Before + std::string("\0.bak", 5);
  for (const bool Async : {false, true}) {
    const std::pair<const char*, std::function<void()>> Opens[] = {
        {"writer", [&] { TCachedFileWriter W; W.Open(Name, Async); }},
        {"appending writer", [&] { TCachedFileWriter W; W.OpenAppend(Name, Async); }},
        {"reader", [&] { TCachedFileReader R; R.Open(Name, Async); }},
        {"reader of anything", [&] { TCachedFileReader R; R.OpenAny(Name, Async); }},
    };
    for (const auto& [What, Open] : Opens) {
      SCOPED_TRACE(What);
      // Takes out a code left by an earlier open, so that the one compared below comes from this
      // open.
      TakeOpenFailureCode();
      EXPECT_THROW(Open(), EBrimsel);
      EXPECT_EQ(TakeOpenFailureCode(), 87u);  // ERROR_INVALID_PARAMETER
    }
  }
  EXPECT_EQ(ReadWholeFile(Before), "kept\n");
}

}  // namespace
