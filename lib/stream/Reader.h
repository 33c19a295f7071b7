// An owning reader over TCachedFileReader, and the ranges over it: the lines
// of a file as std::string_view (Brimsels::lines) and its blocks as
// std::span<const std::byte> (Brimsels::chunks).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/platform/rtl/Export.h>
#include <Brimsels/platform/rtl/Unreachable.h>

namespace Brimsels {

// Where a line ends, chosen by the caller:
// - lf: at each line feed; a carriage return in front of it stays in the line;
// - crlf: at each line feed, a carriage return just in front of it being part
//   of the line end (so "a\r\n" and "a\n" are both the line "a");
// - any: at any run of carriage returns and line feeds, which is skipped as a
//   whole, so that there are no empty lines (the read benchmark's rule).
// With lf and crlf every line end ends one line, so "\n\n" is two empty lines;
// with all three a last line without a line end is a line, and an empty file
// has none. The default is crlf: on LF files and on CR LF files alike it
// gives the lines of Rust's BufRead::lines and Go's bufio.ScanLines, and a
// line's own text never ends in a carriage return in front of its line feed.
// (A lone CR at the very end of a file stays, as with Rust.) A file can also
// be split at any one byte of the caller's (lines(Name, ';')), which then
// plays the part of lf's line feed.
enum class line_end : uint8_t { lf, crlf, any };

// Reads a file front to back. A reader opened by its constructor raises
// file_error; one opened by open(Name, Ec) raises nothing: a failed
// read ends its ranges early and is kept (error()), as Go's bufio.Scanner
// keeps its Err.
class BRIMSELS_API reader final {
 public:
  // No file: only destruction, assignment and is_open().
  reader() noexcept = default;
  // Opens the file and reads its first block; raises file_error ("open for
  // reading") when it cannot be opened (or a path has no narrow name), and
  // the failure of the first read. A pipe, a FIFO, a device or a file that
  // reports no size (those of /proc) is read synchronously whatever Mode
  // says, every block filled up to the real end of its data.
  explicit reader(const file_name& Name, mode Mode = mode::async);
  // The same without exceptions: on failure Ec holds the system's code and
  // the reader has no file.
  static reader open(const file_name& Name, std::error_code& Ec, mode Mode = mode::async) noexcept;

  reader(reader&& Other) noexcept { Take(Other); }
  reader& operator=(reader&& Other) noexcept {
    if (this != &Other) {
      if (FRaw) Finish();
      Take(Other);
    }
    return *this;
  }
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;
  // Closes the file; a failure there loses no data and is dropped.
  ~reader() {
    if (FRaw) Finish();
  }

  bool is_open() const noexcept { return FRaw != nullptr && !FClosed; }
  // The file's size when it was opened; 0 for a file that has none (a pipe,
  // a device, a file of /proc).
  int64_t size() const noexcept { return FRaw ? FRaw->FileSize : 0; }

  // Completes the read-ahead and closes the file; raises as file_error what
  // TCachedFileReader::Done raises. Closing a closed reader does nothing.
  void close();
  void close(std::error_code& Ec) noexcept;

  // The first failure kept by a reader opened without exceptions.
  std::error_code error() const noexcept { return FError; }

  // The library's reader, for what the face does not cover.
  TCachedFileReader& raw() noexcept { return *FRaw; }

 private:
  friend class line_range;
  friend class chunk_range;

  // The bytes held: [At, End), and whether nothing follows them.
  struct THeld {
    const uint8_t* At;
    const uint8_t* End;
    bool Last;
  };
  THeld Held() const noexcept {
    if (!FRaw || FClosed || FFailed) return {nullptr, nullptr, true};
    return {FRaw->Cursor, FRaw->Cursor + FRaw->Remaining, FRaw->Finishing};
  }
  // Leaves [Unread, end of the bytes held) unread and reads the next block
  // behind it: the unread bytes then stand in front of it, whole however
  // long (the reader's lead grows for them). Pointers into the bytes held
  // before are stale. A failure is raised, or kept (and nothing more held).
  THeld Next(const uint8_t* Unread);
  // A failure of the face's own met while reading (Code, with Cause for the
  // message): raised, or kept, and nothing more is held.
  void Refuse(uint32_t Code, const std::string& Cause);

  void Take(reader& Other) noexcept {
    FRaw = std::move(Other.FRaw);
    FError = Other.FError;
    FKeep = Other.FKeep;
    FFailed = Other.FFailed;
    FClosed = Other.FClosed;
    FName = std::move(Other.FName);
  }
  void Open(const file_name& Name, mode Mode);
  void Finish() noexcept;

  std::unique_ptr<TCachedFileReader> FRaw;  // its own allocation: the worker points to it
  std::error_code FError;
  bool FKeep = false;    // opened without exceptions: failures are kept
  bool FFailed = false;  // a read failed: nothing more is held
  bool FClosed = false;
  std::string FName;     // the file's name, for the messages of failures
};

namespace detail {

// A growing run of bytes: a line longer than the reader's lead, gathered
// across blocks. Its room doubles (through realloc, which for a large store
// can move its pages rather than copy them), so a line of N bytes costs
// O(N) in all and at most 2N of memory.
struct TLineStore {
  char* Data = nullptr;
  size_t Size = 0;
  size_t Room = 0;
};
BRIMSELS_API void FreeLineStore(TLineStore& Store) noexcept;

// The bits of the line-end bytes among the 64 at P (bit i: P[i]): First (the
// line feed, or the caller's delimiter) and Second (a carriage return, or
// First again when it is the only one).
// The walk reads whole windows of 64 bytes, also when fewer are held (it
// ignores the bits past the end): a reader's block has at least a page of room behind its
// data area, and the bytes held never pass that area's end.
[[gnu::always_inline]] inline uint64_t EndMask(const uint8_t* P, uint8_t First, uint8_t Second) noexcept {
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8(static_cast<char>(First));
  const __m128i Cr = _mm_set1_epi8(static_cast<char>(Second));
  const auto Ends16 = [&](int At) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + At));
    return static_cast<uint64_t>(
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, Lf), _mm_cmpeq_epi8(V, Cr)))));
  };
  return Ends16(0) | (Ends16(16) << 16) | (Ends16(32) << 32) | (Ends16(48) << 48);
#else
  uint64_t Bits = 0;
  for (int I = 0; I < 64; ++I)
    if (P[I] == First || P[I] == Second) Bits |= uint64_t{1} << I;
  return Bits;
#endif
}

}  // namespace detail

// The lines of a file, for one pass: for (std::string_view Line : lines(Name)).
// A line comes without its line end. Its view stays valid until the next
// step of the iteration (the step may read the next block, which moves the
// bytes held); a line longer than a block still comes whole, carried in
// front of the next block.
class BRIMSELS_API line_range final {
 public:
  class iterator;

  // The longest line a range holds unless told otherwise: the most a 32-bit
  // count can hold.
  static constexpr size_t default_max_line = 0x7FFFFFFF;

  line_range(reader&& Source, line_end End) noexcept : FReader(std::move(Source)), FEnd(End) {}
  // Split at each Delimiter, as lf splits at each line feed.
  line_range(reader&& Source, char Delimiter) noexcept
      : FReader(std::move(Source)), FEnd(line_end::lf), FDelimiter(static_cast<uint8_t>(Delimiter)) {}
  line_range(line_range&& Other) noexcept
      : FReader(std::move(Other.FReader)),
        FEnd(Other.FEnd),
        FDelimiter(Other.FDelimiter),
        FMaxLine(Other.FMaxLine),
        FBegun(Other.FBegun),
        FStore(std::exchange(Other.FStore, {})) {}
  line_range& operator=(line_range&&) = delete;
  ~line_range() { detail::FreeLineStore(FStore); }

  // One pass: a second begin() gives an iterator at the end.
  [[gnu::always_inline]] iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }

  // A line longer than Bytes (without its line end) is refused: the step
  // that meets it raises file_error codes::line_too_long
  // (std::errc::value_too_large), or, without exceptions, the lines end
  // there with that failure kept. Default: default_max_line.
  // On a range held by the caller it sets the limit there; on a temporary
  // (for (auto Line : lines(Name).max_line(N))) it gives the range itself,
  // so that the loop holds it.
  line_range& max_line(size_t Bytes) & noexcept {
    FMaxLine = Bytes;
    return *this;
  }
  line_range max_line(size_t Bytes) && noexcept {
    FMaxLine = Bytes;
    return std::move(*this);
  }

  // A kept failure of the reader (opened without exceptions): the lines
  // ended early. Look at it after the loop.
  std::error_code error() const noexcept { return FReader.error(); }
  reader& source() noexcept { return FReader; }

 private:
  friend class iterator;

  // The walk's masks for the rule (iterator::Window).
  struct TRule {
    uint64_t RunMask;   // any: all ones (a run of line ends is one break); else 0
    uint8_t First;      // the line feed, or the caller's byte
    uint8_t Second;     // any, crlf: the carriage return; lf: the first again
    bool TrimCr;        // crlf
    bool SmallLimit;    // a line within one window can pass the limit
  };

  // The iterator's walk, past its window (iterator::W).
  struct TWalk {
    const uint8_t* End = nullptr;   // the end of the bytes held
    const uint8_t* Open = nullptr;  // the line left open by an earlier window; nullptr: none
    uint64_t PrevEnd = 1;           // the byte before the window is a line end
    bool Last = true;               // nothing follows the bytes held
    bool Refuse = false;            // the bytes held end in front of a line past the limit
  };

  reader FReader;
  line_end FEnd;
  uint8_t FDelimiter = 10;  // lf and crlf: the byte that ends a line
  size_t FMaxLine = default_max_line;
  bool FBegun = false;
  TRule FRule{};
  TWalk FWalk;
  // A line too long for the reader's lead is gathered here, once, rather
  // than carried in front of every block it spans.
  detail::TLineStore FStore;
};

class line_range::iterator {
 public:
  using iterator_concept = std::input_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;

  iterator() noexcept = default;

  std::string_view operator*() const noexcept { return FLine; }
  iterator& operator++() {
    Step();
    return *this;
  }
  void operator++(int) { Step(); }
  friend bool operator==(const iterator& I, std::default_sentinel_t) noexcept { return I.FDone; }

 private:
  friend class line_range;

  [[gnu::always_inline]] explicit iterator(line_range* Range)
      : FRange(Range) {
    Range->FRule = {Range->FEnd == line_end::any ? ~uint64_t{0} : 0, Range->FDelimiter,
                    Range->FEnd == line_end::lf ? Range->FDelimiter : uint8_t{13}, Range->FEnd == line_end::crlf,
                    Range->FMaxLine < 63};
    Start(Range->FReader.Held());
    if (FBase < W().End) Window();
    FDone = false;
    Step();
  }

  // The walk goes through the bytes held in windows of 64 (FBase), with the
  // window's line starts and line stops as bit masks, so that a step finds
  // its line with two bit scans rather than byte by byte; a new window's
  // masks cost four 16-byte compares. A window this wide (some 13 short
  // lines) halves the mispredicted exits from a window against one of 32.
  //
  // Every rule walks the same way: a line starts at a start bit and stops at
  // the next stop bit, and starts and stops alternate. Only the masks differ,
  // so that a step does not test the rule. any: a line starts at a byte that
  // is no line end and follows one (or the start of the data), and stops at a
  // line end that follows such a byte, so runs of line ends fall between
  // lines. lf: every line feed stops a line and the byte behind it starts the
  // next, so a line may be empty. crlf: as lf, but a carriage return just in
  // front of a line feed stops the line in its place.
  //
  // A line that starts in the window and stops in it is the common step, and
  // takes only the window's next start and next stop. A line still open at
  // the end of a window (W().Open) is taken by the first stop of a later one, in
  // the step that moves on to that window.
  [[gnu::always_inline]] void Step() {
    if (FStops != 0) [[likely]] {
      Pair();
      return;
    }
    NextWindow();
  }

  // The window's next start and next stop: a line of at most 63 bytes, so
  // that only a limit below that needs a test here (LimitPairs).
  [[gnu::always_inline]] void Pair() {
    if (FStarts == 0) Unreachable();  // a stop in the window has its start there
    const auto From = static_cast<unsigned>(std::countr_zero(FStarts));
    const auto To = static_cast<unsigned>(std::countr_zero(FStops));
    FStarts &= FStarts - 1;
    FStops &= FStops - 1;
    FLine = std::string_view(reinterpret_cast<const char*>(FBase) + From, To - From);  // (unsigned: no sign extension)
  }

  // The window done: on to the next one with a stop, and its first line.
  [[gnu::always_inline]] void NextWindow() {
    for (;;) {
      if (FStarts != 0) W().Open = FBase + std::countr_zero(FStarts);  // the line left open
      if (W().End - FBase > 64) [[likely]] {
        FBase += 64;
      } else if (AtEnd()) {
        return;
      } else if (FBase == W().End) {
        continue;  // a block with nothing held
      }
      Window();
      if (W().Open == nullptr) {
        if (FStops == 0) continue;
        Pair();
        return;
      }
      if (FStops == 0) continue;  // a line longer than the window
      const uint8_t* Stop = FBase + std::countr_zero(FStops);
      FStops &= FStops - 1;
      // crlf: a carriage return at the end of the window before stays out
      // of the line whose line feed starts this one.
      if (Rule().TrimCr && Stop == FBase && *Stop == Rule().First && Stop > W().Open && Stop[-1] == 13) --Stop;
      Take(W().Open, Stop);
      W().Open = nullptr;
      return;
    }
  }

  // The masks of the window at FBase, of the bytes held in it.
  [[gnu::always_inline]] void Window() {
    const ptrdiff_t Held = W().End - FBase;
    const uint64_t Valid = Held >= 64 ? ~uint64_t{0} : (uint64_t{1} << Held) - 1;
    if (Rule().TrimCr) [[unlikely]] {
      const uint64_t Lf = detail::EndMask(FBase, Rule().First, Rule().First) & Valid;
      const uint64_t Cr = detail::EndMask(FBase, Rule().Second, Rule().Second) & Valid;
      const uint64_t CrLf = Cr & (Lf >> 1);
      FStarts = ((Lf << 1) | W().PrevEnd) & Valid;
      FStops = (Lf & ~(CrLf << 1)) | CrLf;
      W().PrevEnd = Lf >> 63;
    } else {
      const uint64_t Ends = detail::EndMask(FBase, Rule().First, Rule().Second) & Valid;
      const uint64_t AfterEnd = (Ends << 1) | W().PrevEnd;
      FStarts = AfterEnd & Valid & ~(Ends & Rule().RunMask);
      FStops = Ends & ~(AfterEnd & Rule().RunMask);
      W().PrevEnd = Ends >> 63;
    }
    if (Rule().SmallLimit) [[unlikely]]
      LimitPairs();
  }

  // A limit below 63 bytes: the window's lines end in front of the first
  // one of its pairs that passes it, and the step behind them refuses it
  // (AtEnd). The first stop of a window with a line open is that line's,
  // which is tested when it is taken.
  [[gnu::always_inline]] void LimitPairs() noexcept {
    const TPair Cut = PastLimit(FStarts, W().Open != nullptr ? FStops & (FStops - 1) : FStops, FRange->FMaxLine);
    if (Cut.To == 64) return;
    FStarts &= (uint64_t{1} << Cut.From) - 1;
    FStops &= (uint64_t{1} << Cut.To) - 1;
    W().End = FBase;  // the window's lines end the bytes held
    W().Refuse = true;
  }
  struct TPair {
    unsigned From, To;  // To 64: none
  };
  // The first pair of Starts and Stops longer than MaxLine.
  static TPair PastLimit(uint64_t Starts, uint64_t Stops, size_t MaxLine) noexcept {
    for (; Stops != 0; Starts &= Starts - 1, Stops &= Stops - 1) {
      const auto From = static_cast<unsigned>(std::countr_zero(Starts));
      const auto To = static_cast<unsigned>(std::countr_zero(Stops));
      if (To - From > MaxLine) return {From, To};
    }
    return {0, 64};
  }

  // The end of the bytes held: the last line, the end of the lines, or the
  // next block (with the line open carried in front of it, and walked again
  // from its start). True when the step is over; false when FBase is the
  // next block's first window.
  [[gnu::always_inline]] bool AtEnd() {
    if (W().Refuse) [[unlikely]] {
      Refused();
      return true;
    }
    const uint8_t* const Open = W().Open;
    if (W().Last) {
      if (Open == nullptr) {
        FDone = true;
        return true;
      }
      Take(Open, W().End);
      W().Open = nullptr;
      FBase = W().End;  // past the end: the next step ends the lines
      FStarts = FStops = 0;
      return true;
    }
    // A short open line is carried in front of the next block, in the
    // reader's lead; a longer one is gathered apart (Gather).
    if (Open != nullptr && W().End - Open > kLeadCarry) [[unlikely]] {
      // The walk then goes on from the byte behind the gathered line's end,
      // as it goes on in a new block.
      const TGathered G = Gather(FRange, Open, W().End, Rule().TrimCr ? Rule().First : Rule().Second, Rule().TrimCr);
      Start(G.Rest);
      if (FBase < W().End) Window();
      FLine = G.Line;
      FDone = G.Done;
      return true;
    }
    if (FRange->FStore.Room > kKeptStore) detail::FreeLineStore(FRange->FStore);  // the long line is gone
    const reader::THeld Held = FRange->FReader.Next(Open != nullptr ? Open : W().End);
    Start(Held);
    return false;
  }

  // The most an open line may be and still be carried in the reader's lead
  // (one page, which never grows for it).
  static constexpr ptrdiff_t kLeadCarry = 4096;
  // The largest gathering room kept for the next long line.
  static constexpr size_t kKeptStore = size_t{1} << 20;

  // A gathered line, and the bytes held behind its line end.
  struct TGathered {
    std::string_view Line;
    reader::THeld Rest;
    bool Done;  // the lines end here (a kept failure, a refused line)
  };
  // The open line [From, End) goes into the range's store, and the blocks
  // behind it are added until its line end. Out of line, and given the
  // walk's fields as values, so that the iterator's own address never
  // escapes and its fields stay in registers through the walk.
  static TGathered Gather(line_range* Range, const uint8_t* From, const uint8_t* End, uint8_t Second, bool TrimCr);
  // A line longer than MaxLine: raised, or kept by the reader (the caller
  // then ends the lines).
  static void RefuseLine(line_range* Range, size_t MaxLine);
  [[gnu::always_inline]] void Refused() {
    RefuseLine(FRange, FRange->FMaxLine);
    FDone = true;  // kept: the lines end here
  }

  // The walk from the start of the bytes held (a carried line is walked
  // again); the caller takes the masks of its first window.
  [[gnu::always_inline]] void Start(const reader::THeld& Held) {
    FBase = Held.At;
    W().End = Held.End;
    W().Last = Held.Last;
    W().Open = nullptr;
    W().PrevEnd = 1;
    FStarts = FStops = 0;
  }

  // The line [From, To), within the limit.
  [[gnu::always_inline]] void Take(const uint8_t* From, const uint8_t* To) {
    if (static_cast<size_t>(To - From) > FRange->FMaxLine) [[unlikely]] {
      Refused();
      return;
    }
    FLine = std::string_view(reinterpret_cast<const char*>(From), static_cast<size_t>(To - From));
  }

  // The range's rule, read through memory once a window: in registers it
  // would crowd out the caller's own values in its loop.
  const TRule& Rule() const noexcept { return FRange->FRule; }
  // The walk's state that a window's change needs, kept in the range for
  // the same reason.
  TWalk& W() const noexcept { return FRange->FWalk; }

  line_range* FRange = nullptr;
  const uint8_t* FBase = nullptr;  // the window
  uint64_t FStarts = 0;            // the line starts of the window not yet taken
  uint64_t FStops = 0;             // the line stops of the window not yet taken
  std::string_view FLine;
  bool FDone = true;
};

inline line_range::iterator line_range::begin() {
  if (FBegun) return iterator();
  FBegun = true;
  return iterator(this);
}

// The blocks of a file as they are read, for one pass: for
// (std::span<const std::byte> Chunk : chunks(Name)). Each view stays valid
// until the next step; together they are the file's bytes in order, none of
// them empty.
class BRIMSELS_API chunk_range final {
 public:
  class iterator;

  explicit chunk_range(reader&& Source) noexcept : FReader(std::move(Source)) {}

  // One pass: a second begin() gives an iterator at the end.
  iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }
  std::error_code error() const noexcept { return FReader.error(); }
  reader& source() noexcept { return FReader; }

 private:
  reader FReader;
  bool FBegun = false;
};

class chunk_range::iterator {
 public:
  using iterator_concept = std::input_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = std::span<const std::byte>;
  using difference_type = std::ptrdiff_t;
  using reference = std::span<const std::byte>;

  iterator() noexcept = default;

  std::span<const std::byte> operator*() const noexcept { return FChunk; }
  iterator& operator++() {
    Step(false);
    return *this;
  }
  void operator++(int) { Step(false); }
  friend bool operator==(const iterator& I, std::default_sentinel_t) noexcept { return I.FDone; }

 private:
  friend class chunk_range;

  explicit iterator(chunk_range* Range) : FRange(Range) { Step(true); }

  void Step(bool First) {
    reader::THeld Held = FRange->FReader.Held();
    if (!First) {
      if (Held.Last) {
        FDone = true;
        return;
      }
      Held = FRange->FReader.Next(Held.End);
    }
    // A held block is empty only at the end of the file.
    while (Held.At == Held.End) {
      if (Held.Last) {
        FDone = true;
        return;
      }
      Held = FRange->FReader.Next(Held.End);
    }
    FChunk = std::span<const std::byte>(reinterpret_cast<const std::byte*>(Held.At),
                                        static_cast<size_t>(Held.End - Held.At));
    FDone = false;
  }

  chunk_range* FRange = nullptr;
  std::span<const std::byte> FChunk;
  bool FDone = true;
};

inline chunk_range::iterator chunk_range::begin() {
  if (FBegun) return iterator();
  FBegun = true;
  return iterator(this);
}

// The lines of the named file (a failure raises file_error), of a reader
// already open, or without exceptions (on a failed open Ec holds the code and
// the range is empty).
BRIMSELS_API line_range lines(const file_name& Name, line_end End = line_end::crlf);
BRIMSELS_API line_range lines(const file_name& Name, line_end End, std::error_code& Ec) noexcept;
inline line_range lines(reader&& Source, line_end End = line_end::crlf) noexcept {
  return line_range(std::move(Source), End);
}
// The pieces of the file between the bytes Delimiter, as Rust's read_until
// and Go's Scanner with a split of its own give them: each Delimiter ends
// one piece (so two in a row end an empty one), a last piece without one is
// a piece too, and a piece comes without its Delimiter.
BRIMSELS_API line_range lines(const file_name& Name, char Delimiter);
BRIMSELS_API line_range lines(const file_name& Name, char Delimiter, std::error_code& Ec) noexcept;
inline line_range lines(reader&& Source, char Delimiter) noexcept {
  return line_range(std::move(Source), Delimiter);
}

// The blocks of the named file, of a reader already open, or without exceptions.
BRIMSELS_API chunk_range chunks(const file_name& Name);
BRIMSELS_API chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept;
inline chunk_range chunks(reader&& Source) noexcept { return chunk_range(std::move(Source)); }

}  // namespace Brimsels
