// The face's error codes: each Win32 code the library can raise compares
// equal to its portable condition, so that a caller writes
// ec == std::errc::... alike on both platforms; a code without one compares
// only with itself, and each has the system's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

#include <Brimsels/stream/Stream.h>

namespace {

TEST(StreamErrorCode, EachCodeComparesWithItsPortableCondition) {
  const struct {
    uint32_t Code;
    std::errc Condition;
  } Cases[] = {
      {2, std::errc::no_such_file_or_directory},      {3, std::errc::no_such_file_or_directory},
      {4, std::errc::too_many_files_open},            {5, std::errc::permission_denied},
      {6, std::errc::bad_file_descriptor},            {8, std::errc::not_enough_memory},
      {14, std::errc::not_enough_memory},             {19, std::errc::read_only_file_system},
      {29, std::errc::io_error},                      {30, std::errc::io_error},
      {1117, std::errc::io_error},                    {32, std::errc::device_or_resource_busy},
      {33, std::errc::device_or_resource_busy},       {39, std::errc::no_space_on_device},
      {112, std::errc::no_space_on_device},           {1295, std::errc::no_space_on_device},
      {80, std::errc::file_exists},                   {183, std::errc::file_exists},
      {87, std::errc::invalid_argument},              {123, std::errc::no_such_file_or_directory},
      {223, std::errc::file_too_large},               {1113, std::errc::illegal_byte_sequence},
      {1, std::errc::function_not_supported},         {109, std::errc::broken_pipe},
      {232, std::errc::broken_pipe},                  {111, std::errc::value_too_large},
      {206, std::errc::filename_too_long},            {267, std::errc::not_a_directory},
      {336, std::errc::is_a_directory},
      // What Windows users test for, and the codes the Linux back end gives
      // an errno that has a Win32 code of its own.
      {995, std::errc::operation_canceled},           {53, std::errc::no_such_file_or_directory},
      {67, std::errc::no_such_file_or_directory},     {161, std::errc::no_such_file_or_directory},
      {15, std::errc::no_such_device},                {21, std::errc::resource_unavailable_try_again},
      {233, std::errc::broken_pipe},                  {1921, std::errc::too_many_symbolic_link_levels},
      {170, std::errc::device_or_resource_busy},      {113, std::errc::too_many_files_open_in_system},
      {1314, std::errc::operation_not_permitted},     {145, std::errc::directory_not_empty},
      {17, std::errc::cross_device_link},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Code);
    const std::error_code Ec = Brimsels::make_error_code(C.Code);
    EXPECT_EQ(Ec.value(), static_cast<int>(C.Code));
    EXPECT_EQ(Ec, C.Condition);
    EXPECT_STREQ(Ec.category().name(), "brimsels");
    EXPECT_FALSE(Ec.message().empty());
  }
  // ERROR_OPEN_FAILED has no portable meaning: it is equal to itself alone.
  const std::error_code Other = Brimsels::make_error_code(110);
  EXPECT_EQ(Other.default_error_condition().value(), 110);
  EXPECT_EQ(&Other.default_error_condition().category(), &Brimsels::error_category());
  EXPECT_NE(Other, std::errc::io_error);
  EXPECT_NE(Other, std::errc::invalid_argument);
}

// A code with bit 29 set carries an errno that has no Win32 code (the Linux
// back end makes them): it compares with that errno's condition and reads
// as the C library's text of it, on either platform.
TEST(StreamErrorCode, AnErrnoCodeComparesWithItsOwnCondition) {
  const std::errc Cases[] = {std::errc::cross_device_link, std::errc::invalid_seek,
                             std::errc::too_many_links, std::errc::operation_not_permitted};
  for (const std::errc Condition : Cases) {
    const int Errno = static_cast<int>(Condition);
    SCOPED_TRACE(Errno);
    const std::error_code Ec = Brimsels::make_error_code(0x20000000u | static_cast<uint32_t>(Errno));
    EXPECT_EQ(Ec.value(), 0x20000000 | Errno);
    EXPECT_EQ(Ec, Condition);
    EXPECT_NE(Ec, std::errc::io_error);
    EXPECT_EQ(Ec.message(), std::generic_category().message(Errno));
  }
  // Without the bit the same number is a Win32 code: 18 is
  // ERROR_NO_MORE_FILES, not EXDEV's cross-device link.
  EXPECT_NE(Brimsels::make_error_code(18), std::errc::cross_device_link);
}

// On Windows a code compares as the toolchain's own std::system_category
// compares it, so that a caller who takes a code from either category gets
// the same answer; the codes that category gives no portable meaning keep
// the one of their cause (written out below). One code departs on purpose.
TEST(StreamErrorCode, WindowsCodesCompareAsTheSystemCategory) {
#ifndef _WIN32
  GTEST_SKIP() << "the system category of Linux takes errno values, not Win32 codes";
#else
  const struct {
    int Code;
    std::errc Condition;
  } OnlyOurs[] = {
      {1, std::errc::function_not_supported},   {21, std::errc::resource_unavailable_try_again},
      {29, std::errc::io_error},                {30, std::errc::io_error},
      {111, std::errc::value_too_large},        {223, std::errc::file_too_large},
      {233, std::errc::broken_pipe},            {336, std::errc::is_a_directory},
      {995, std::errc::operation_canceled},     {1113, std::errc::illegal_byte_sequence},
      {1295, std::errc::no_space_on_device},    {1921, std::errc::too_many_symbolic_link_levels},
  };
  // ERROR_OPEN_FAILED is the face's code for an open the library refused
  // without a code of the system (see above): it stays equal to itself alone.
  constexpr int kOpenFailed = 110;
  for (int Code = 1; Code < 16000; ++Code) {
    SCOPED_TRACE(Code);
    if (Code == kOpenFailed) {
      EXPECT_EQ(&Brimsels::make_error_code(110).default_error_condition().category(), &Brimsels::error_category());
      continue;
    }
    const std::error_condition Ours = Brimsels::make_error_code(static_cast<uint32_t>(Code)).default_error_condition();
    const std::error_condition System = std::system_category().default_error_condition(Code);
    const auto Own = std::find_if(std::begin(OnlyOurs), std::end(OnlyOurs), [&](const auto& C) { return C.Code == Code; });
    if (Own != std::end(OnlyOurs)) {
      EXPECT_NE(System.category(), std::generic_category()) << "the system category maps it now";
      EXPECT_EQ(Ours, std::make_error_condition(Own->Condition));
    } else if (System.category() == std::generic_category()) {
      EXPECT_EQ(Ours, System) << Ours.message() << " / " << System.message();
    } else {
      EXPECT_EQ(&Ours.category(), &Brimsels::error_category());
    }
  }
#endif
}

}  // namespace
