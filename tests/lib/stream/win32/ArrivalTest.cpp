// Windows pipes and standard input through the face, read as their data
// arrives: an anonymous pipe whose writer waits for each line to be taken
// before it writes the next (THandshake) gives every line at once, through
// a handle of the caller's and as standard input; standard input as a file;
// a console where there is one; the caller's handles stay open.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include "lib/stream/Handshake.h"
#include "support/TempDir.h"

using namespace Brimsels;

namespace {

bool WriteAll(HANDLE H, const std::string& Text) {
  size_t At = 0;
  while (At < Text.size()) {
    DWORD Written = 0;
    if (!WriteFile(H, Text.data() + At, static_cast<DWORD>(Text.size() - At), &Written, nullptr)) return false;
    At += Written;
  }
  return true;
}

bool IsOpen(HANDLE H) {
  DWORD Flags = 0;
  return GetHandleInformation(H, &Flags) != 0;
}

// Standard input replaced for the life of the object.
class TStandardInput {
 public:
  explicit TStandardInput(HANDLE H) : FSaved(GetStdHandle(STD_INPUT_HANDLE)) { SetStdHandle(STD_INPUT_HANDLE, H); }
  ~TStandardInput() { SetStdHandle(STD_INPUT_HANDLE, FSaved); }

 private:
  HANDLE FSaved;
};

TEST(ArrivalTest, EachLineOfAnAnonymousPipeComesAsSoonAsItsLineEndHas) {
  for (const bool AsStandardInput : {false, true}) {
    SCOPED_TRACE(AsStandardInput ? "standard input" : "a handle of the caller's");
    HANDLE Read = nullptr;
    HANDLE Write = nullptr;
    ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
    THandshake H;
    H.Feed(HandshakeLines(), [Write](const std::string& Text) { return WriteAll(Write, Text); },
           [Write] { CloseHandle(Write); });
    std::vector<std::string> Got;
    {
      const TStandardInput Input(AsStandardInput ? Read : GetStdHandle(STD_INPUT_HANDLE));
      line_range Range = AsStandardInput ? lines(standard_input, line_end::lf) : lines(native_file{Read}, line_end::lf);
      for (std::string_view Line : Range) {
        Got.emplace_back(Line);
        H.Took(Line.size() + 1);
      }
    }
    H.Join();
    EXPECT_FALSE(H.Late) << "a line was kept back until more data came";
    EXPECT_EQ(Got, kHandshakeLines);
    EXPECT_TRUE(IsOpen(Read)) << "the reader closed the caller's handle";
    CloseHandle(Read);
  }
}

TEST(ArrivalTest, EachChunkOfAnAnonymousPipeComesAsSoonAsItsBytesHave) {
  HANDLE Read = nullptr;
  HANDLE Write = nullptr;
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
  THandshake H;
  H.Feed({{"a", true}, {"bc", true}, {std::string(100000, 'x'), true}, {"end", true}},
         [Write](const std::string& Text) { return WriteAll(Write, Text); }, [Write] { CloseHandle(Write); });
  std::string Got;
  for (std::span<const std::byte> Chunk : chunks(native_file{Read})) {
    Got.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
    H.Took(Chunk.size());
  }
  H.Join();
  EXPECT_FALSE(H.Late) << "bytes were kept back until more data came";
  EXPECT_EQ(Got, "abc" + std::string(100000, 'x') + "end");
  CloseHandle(Read);
}

TEST(StandardInputTest, StandardInputAsAFile) {
  const TTempDir Dir;
  const std::string Name = Dir.File("input.txt");
  std::string Text;
  for (int I = 1; I <= 3000; ++I) Text += "line " + std::to_string(I) + "\r\n";
  std::ofstream(Name, std::ios::binary) << Text;
  const HANDLE File = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  size_t Lines = 0;
  std::string Last;
  {
    const TStandardInput Input(File);
    for (std::string_view Line : lines(standard_input)) {
      ++Lines;
      Last = Line;
    }
  }
  EXPECT_EQ(Lines, 3000u);
  EXPECT_EQ(Last, "line 3000");
  EXPECT_TRUE(IsOpen(File)) << "the reader closed standard input";
  CloseHandle(File);
}

TEST(StandardInputTest, AConsoleIsReadByReadFile) {
  // The console's input buffer gets a line as if typed, and the reader on
  // CONIN$ reads it with ReadFile, as it reads standard input from a console.
  const HANDLE Console =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Console == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this process has no console (ctest runs the tests without one), so there is none to read";
  std::vector<INPUT_RECORD> Keys;
  for (const char C : std::string("typed\r")) {
    INPUT_RECORD R{};
    R.EventType = KEY_EVENT;
    R.Event.KeyEvent.bKeyDown = TRUE;
    R.Event.KeyEvent.wRepeatCount = 1;
    R.Event.KeyEvent.uChar.AsciiChar = C;
    R.Event.KeyEvent.wVirtualKeyCode = C == '\r' ? VK_RETURN : 0;
    Keys.push_back(R);
    R.Event.KeyEvent.bKeyDown = FALSE;
    Keys.push_back(R);
  }
  DWORD Written = 0;
  if (!WriteConsoleInputA(Console, Keys.data(), static_cast<DWORD>(Keys.size()), &Written)) {
    CloseHandle(Console);
    GTEST_SKIP() << "the console takes no input written to it here";
  }
  reader R(native_file{Console});
  std::string First;
  for (std::string_view Line : lines(R)) {
    First = Line;
    break;  // a console has no end: the first line is enough
  }
  EXPECT_EQ(First, "typed");
  CloseHandle(Console);
}

}  // namespace
