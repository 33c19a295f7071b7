// Pipes, FIFOs and sockets through the face, read as their data arrives: a
// writer that waits for each line to be taken before it writes the next gets
// every line at once (THandshake), by name and through a descriptor of the
// caller's; standard input of a child as a pipe and as a file; a descriptor
// of the caller's stays open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <Brimsels/stream/Stream.h>
#include "lib/stream/Handshake.h"
#include "support/TempDir.h"
#include "support/linux/ChildReport.h"

using namespace Brimsels;

namespace {

struct TNoSigPipe {
  TNoSigPipe() { ::signal(SIGPIPE, SIG_IGN); }
};

bool WriteAll(int Fd, const std::string& Text) {
  size_t At = 0;
  while (At < Text.size()) {
    const ssize_t N = ::write(Fd, Text.data() + At, Text.size() - At);
    if (N <= 0) return false;
    At += static_cast<size_t>(N);
  }
  return true;
}

enum class TSource { PipeByName, FifoByName, PipeDescriptor, SocketDescriptor, Terminal };
const char* SourceName(TSource S) {
  switch (S) {
    case TSource::PipeByName: return "a pipe by its /proc name";
    case TSource::FifoByName: return "a FIFO by its name";
    case TSource::PipeDescriptor: return "a pipe's descriptor";
    case TSource::SocketDescriptor: return "a socket's descriptor";
    case TSource::Terminal: return "a terminal (a pseudo-terminal's far end) by its name";
  }
  return "";
}

// The read end of Source, and the descriptor the writer writes to (a FIFO's
// write end is opened by the writer's thread: its open waits for the reader).
struct TEnds {
  int Read = -1;     // the reader's descriptor (PipeDescriptor, SocketDescriptor, PipeByName)
  int Write = -1;
  std::string Name;  // PipeByName, FifoByName
};

TEnds Make(TSource S, const TTempDir& Dir) {
  TEnds E;
  int Fds[2];
  switch (S) {
    case TSource::PipeByName:
    case TSource::PipeDescriptor:
      EXPECT_EQ(::pipe(Fds), 0);
      E.Read = Fds[0];
      E.Write = Fds[1];
      E.Name = "/proc/self/fd/" + std::to_string(Fds[0]);
      break;
    case TSource::SocketDescriptor:
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Fds), 0);
      E.Read = Fds[0];
      E.Write = Fds[1];
      break;
    case TSource::FifoByName:
      E.Name = Dir.File("fifo");
      EXPECT_EQ(::mkfifo(E.Name.c_str(), 0600), 0);
      break;
    case TSource::Terminal: {
      // The writer types into the pseudo-terminal's near end; the reader
      // reads its far end, a character device handing over a line at a time.
      E.Write = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(E.Write, 0);
      EXPECT_EQ(::grantpt(E.Write), 0);
      EXPECT_EQ(::unlockpt(E.Write), 0);
      E.Name = ::ptsname(E.Write);
      // No echo: nobody reads the near end, whose output would fill.
      const int Far = ::open(E.Name.c_str(), O_RDWR | O_NOCTTY);
      termios Mode{};
      ::tcgetattr(Far, &Mode);
      Mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(Far, TCSANOW, &Mode);
      E.Read = Far;  // kept open until the end, so that the terminal does not hang up
      break;
    }
  }
  return E;
}

reader Open(TSource S, const TEnds& E, mode Mode) {
  if (S == TSource::PipeDescriptor || S == TSource::SocketDescriptor) return reader(native_file(E.Read));
  return reader(E.Name, Mode);
}

void Feed(THandshake& H, TSource S, TEnds& E, std::vector<TPiece> Pieces) {
  const std::string Fifo = S == TSource::FifoByName ? E.Name : std::string();
  int* const Write = &E.Write;
  if (S == TSource::Terminal) {
    // A terminal's end of the data is typed: the end-of-file character
    // hands over a line without a line end, and a second one at the start
    // of a line gives a read of nothing. The near end stays open until the
    // reader is done (its close would hang the far end up).
    H.Feed(std::move(Pieces), [Write](const std::string& Text) { return WriteAll(*Write, Text); },
           [Write] { WriteAll(*Write, "\x04\x04"); });
    return;
  }
  H.Feed(
      std::move(Pieces),
      [Fifo, Write](const std::string& Text) {
        if (*Write < 0) *Write = ::open(Fifo.c_str(), O_WRONLY);
        return WriteAll(*Write, Text);
      },
      [Write] { ::close(*Write); });
}

class ArrivalTest : public ::testing::TestWithParam<std::tuple<TSource, mode>> {};

std::string ParamName(const ::testing::TestParamInfo<std::tuple<TSource, mode>>& Info) {
  static const char* const Names[] = {"PipeByName", "FifoByName", "PipeDescriptor", "SocketDescriptor", "Terminal"};
  return std::string(Names[static_cast<int>(std::get<0>(Info.param))]) +
         (std::get<1>(Info.param) == mode::async ? "Async" : "Sync");
}

TEST_P(ArrivalTest, EachLineComesAsSoonAsItsLineEndHas) {
  const TNoSigPipe NoSigPipe;
  const auto [Source, Mode] = GetParam();
  SCOPED_TRACE(SourceName(Source));
  const TTempDir Dir;
  TEnds E = Make(Source, Dir);
  THandshake H;
  // The writer's end is opened by the writer: a FIFO's open for reading
  // waits until it is.
  Feed(H, Source, E, HandshakeLines());
  std::vector<std::string> Got;
  {
    line_range Range = lines(Open(Source, E, Mode), line_end::lf);
    for (std::string_view Line : Range) {
      Got.emplace_back(Line);
      H.Took(Line.size() + 1);
    }
  }
  H.Join();
  EXPECT_FALSE(H.Late) << "a line was kept back until more data came";
  EXPECT_EQ(Got, kHandshakeLines);
  if (E.Read >= 0) ::close(E.Read);
  if (Source == TSource::Terminal) ::close(E.Write);
}

TEST_P(ArrivalTest, EachChunkComesAsSoonAsItsBytesHave) {
  const TNoSigPipe NoSigPipe;
  const auto [Source, Mode] = GetParam();
  if (Source == TSource::Terminal)
    GTEST_SKIP() << "a terminal hands over whole lines of at most 4095 bytes: these pieces have no line ends";
  SCOPED_TRACE(SourceName(Source));
  const TTempDir Dir;
  TEnds E = Make(Source, Dir);
  THandshake H;
  Feed(H, Source, E, {{"a", true}, {"bc", true}, {std::string(100000, 'x'), true}, {"end", true}});
  std::string Got;
  for (std::span<const std::byte> Chunk : chunks(Open(Source, E, Mode))) {
    Got.append(reinterpret_cast<const char*>(Chunk.data()), Chunk.size());
    H.Took(Chunk.size());
  }
  H.Join();
  EXPECT_FALSE(H.Late) << "bytes were kept back until more data came";
  EXPECT_EQ(Got, "abc" + std::string(100000, 'x') + "end");
  if (E.Read >= 0) ::close(E.Read);
  if (Source == TSource::Terminal) ::close(E.Write);
}

INSTANTIATE_TEST_SUITE_P(Sources, ArrivalTest,
                         ::testing::Combine(::testing::Values(TSource::PipeByName, TSource::FifoByName,
                                                              TSource::PipeDescriptor, TSource::SocketDescriptor,
                                                              TSource::Terminal),
                                            ::testing::Values(mode::async, mode::sync)),
                         ParamName);

// Standard input of a child, as a pipe (whose writer has written and gone)
// and as a file, read through standard_input, by lines and by chunks.
TEST(StandardInputTest, AChildReadsItsStandardInputAsAPipeAndAsAFile) {
  const TTempDir Dir;
  std::string Text;
  for (int I = 1; I <= 3000; ++I) Text += "line " + std::to_string(I) + "\r\n";
  const std::string File = Dir.File("input.txt");
  std::ofstream(File, std::ios::binary) << Text;
  const std::string Expected = "3000 lines, last: line 3000, " + std::to_string(Text.size()) + " bytes";
  for (const bool AsPipe : {true, false}) {
    SCOPED_TRACE(AsPipe ? "a pipe" : "a file");
    int In = -1;
    if (AsPipe) {
      int Fds[2];
      ASSERT_EQ(::pipe(Fds), 0);
      ASSERT_EQ(::fcntl(Fds[1], F_SETPIPE_SZ, 1 << 20) > 0 || Text.size() < 65536, true);
      ASSERT_TRUE(WriteAll(Fds[1], Text));
      ::close(Fds[1]);
      In = Fds[0];
    } else {
      In = ::open(File.c_str(), O_RDONLY);
      ASSERT_GE(In, 0);
    }
    const TChildReport Child = ReportFromChild([In] {
      if (::dup2(In, 0) != 0) return std::string("no dup2");
      size_t Lines = 0;
      std::string Last;
      for (std::string_view Line : lines(standard_input)) {
        ++Lines;
        Last = Line;
      }
      // The reader let standard input go: it is still open, at its end.
      const bool Open = ::fcntl(0, F_GETFD) >= 0;
      char Byte;
      const bool AtEnd = ::read(0, &Byte, 1) == 0;
      // A second pass over a file from its start, by chunks.
      size_t Bytes = 0;
      if (::lseek(0, 0, SEEK_SET) == 0)
        for (std::span<const std::byte> Chunk : chunks(standard_input)) Bytes += Chunk.size();
      else
        Bytes = 0;
      return std::to_string(Lines) + " lines, last: " + Last + (Open && AtEnd ? "" : " (closed)") + ", " +
             std::to_string(Bytes) + " bytes";
    });
    ::close(In);
    ASSERT_TRUE(Child.Exited);
    // A pipe cannot be read a second time.
    EXPECT_EQ(Child.Report, AsPipe ? "3000 lines, last: line 3000, 0 bytes" : Expected);
  }
}

// A writer on a pipe's descriptor hands each line over at flush(): the
// reader at the other end (the writer's handshake, turned round) reports
// each one before the next is written, and a line not flushed would keep
// both waiting until the watchdog gives up.
TEST(NativeFileTest, AFlushedLineReachesTheOtherEndOfAPipe) {
  const TNoSigPipe NoSigPipe;
  int Fds[2];
  ASSERT_EQ(::pipe(Fds), 0);
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::string> Got;
  std::thread Reader([&] {
    for (std::string_view Line : lines(native_file{Fds[0]})) {
      const std::lock_guard<std::mutex> Lock(Mutex);
      Got.emplace_back(Line);
      Changed.notify_all();
    }
  });
  bool Late = false;
  {
    writer W(native_file{Fds[1]});
    for (int I = 1; I <= 5 && !Late; ++I) {
      W.write("line ");
      W.write_int(I);
      W.write('\n');
      I % 2 == 0 ? W.sync() : W.flush();  // sync() of a pipe is its flush()
      std::unique_lock<std::mutex> Lock(Mutex);
      Late = !Changed.wait_for(Lock, std::chrono::seconds(20), [&] { return Got.size() == static_cast<size_t>(I); });
    }
    W.close();
  }
  ::close(Fds[1]);  // the reader meets the end, whatever happened
  Reader.join();
  ::close(Fds[0]);
  EXPECT_FALSE(Late) << "a flushed line did not reach the reader";
  EXPECT_EQ(Got, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5"}));
}

TEST(NativeFileTest, AReaderAndAWriterLeaveTheCallersDescriptorOpen) {
  const TTempDir Dir;
  const std::string Name = Dir.File("native.txt");
  const int Out = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(Out, 0);
  ASSERT_TRUE(WriteAll(Out, "head\n"));
  {
    writer W(native_file{Out});
    W.write_line("one");
    W.write(std::string(300000, 'z'));
    W.write_line("");
    W.close();
  }
  ASSERT_GE(::fcntl(Out, F_GETFD), 0) << "the writer closed the caller's descriptor";
  ASSERT_TRUE(WriteAll(Out, "tail\n"));  // written at the position the writer left
  ::close(Out);
  const int In = ::open(Name.c_str(), O_RDONLY);
  ASSERT_GE(In, 0);
  std::vector<size_t> Sizes;
  {
    reader R(native_file{In});
    EXPECT_EQ(R.size(), 0);
    for (std::string_view Line : lines(R, line_end::lf)) Sizes.push_back(Line.size());
  }
  EXPECT_EQ(Sizes, (std::vector<size_t>{4, 3, 300000, 4}));
  EXPECT_GE(::fcntl(In, F_GETFD), 0) << "the reader closed the caller's descriptor";
  ::close(In);
  // A descriptor that is not open is refused at once, and kept without exceptions.
  EXPECT_THROW(reader{native_file{In}}, file_error);
  std::error_code Ec;
  const reader R(native_file{-1}, Ec);
  EXPECT_EQ(Ec, std::error_code(static_cast<int>(codes::invalid_handle), error_category()));
  EXPECT_FALSE(R.is_open());
}

}  // namespace
