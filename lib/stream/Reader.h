// An owning reader over TCachedFileReader, and the ranges over it: the lines
// of a file as std::string_view (Brimsels::lines) and its blocks as
// std::span<const std::byte> (Brimsels::chunks).
//
// As Writer.h, the header declares nothing of the Win32 names: the reader
// keeps its own copy of the bytes held, which is all that the inline line
// walk and the chunk steps read.
#pragma once

#include <Brimsels/stream/Cxx20.h>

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

#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/NativeFile.h>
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

struct TCachedFileReader;
class reader;

namespace detail {
// Frees the library's reader (out of line, where its type is whole).
struct BRIMSELS_API TReaderDelete {
  void operator()(TCachedFileReader* Raw) const noexcept;
};
}  // namespace detail

// The library's reader lent out by reader::raw(), as raw_writer lends the
// writer's: the bytes held are handed over when it begins and taken back when
// it ends. Its members need <Brimsels/core/CachedFileReader.h>.
class BRIMSELS_API raw_reader final {
 public:
  TCachedFileReader& operator*() const noexcept { return *FRaw; }
  TCachedFileReader* operator->() const noexcept { return FRaw; }
  ~raw_reader();
  raw_reader(const raw_reader&) = delete;
  raw_reader& operator=(const raw_reader&) = delete;

 private:
  friend class reader;
  raw_reader(reader& Owner, TCachedFileReader* Raw) noexcept : FOwner(&Owner), FRaw(Raw) {}
  reader* FOwner;
  TCachedFileReader* FRaw;
};

// Reads a file front to back. A reader opened by its constructor raises
// file_error; one opened with a std::error_code raises nothing: a failed
// read ends its ranges early and is kept (error()), as Go's bufio.Scanner
// keeps its Err.
//
// A pipe, a FIFO, a socket, a device or a console is read as its data
// arrives: each read's bytes are handed on at once (a line as soon as its
// line end has come), and the reader waits only when it holds nothing
// whole; the end is a read that brings nothing (the writer has gone).
//
// One reader can be read in several shapes, one after the other: some lines
// through lines(R), then the rest by chunks(R), or the other way round; each
// byte comes once. A range over a reader the caller holds (an lvalue) gives
// the position back when it ends: lines go on behind the line end of the
// last line handed out, chunks behind the last chunk. (With line_end::any a
// run of line ends behind that line may be left, in part, in front of what
// comes next.)
class BRIMSELS_API reader final {
 public:
  // No file: only destruction, assignment and is_open().
  reader() noexcept = default;
  // Opens the file and reads its first block; raises file_error ("open for
  // reading") when it cannot be opened (or a narrow name is no text), and
  // the failure of the first read. A pipe, a FIFO, a device or a file that
  // reports no size (those of /proc) is read synchronously whatever Mode
  // says, every block filled up to the real end of its data.
  explicit reader(const file_name& Name, mode Mode = mode::async);
  // The same without exceptions: on failure Ec holds the system's code and
  // the reader has no file.
  reader(const file_name& Name, std::error_code& Ec, mode Mode = mode::async) noexcept;
  // A file the caller has open and keeps (standard_input, or a descriptor or
  // handle of its own), read from where it stands, synchronously. The reader
  // never closes it.
  explicit reader(native_file File);
  reader(native_file File, std::error_code& Ec) noexcept;

  // Opens this reader as the constructors above open one; a file it had
  // open is closed first.
  void open(const file_name& Name, mode Mode = mode::async) { *this = reader(Name, Mode); }
  void open(const file_name& Name, std::error_code& Ec, mode Mode = mode::async) noexcept {
    *this = reader(Name, Ec, Mode);
  }
  void open(native_file File) { *this = reader(File); }
  void open(native_file File, std::error_code& Ec) noexcept { *this = reader(File, Ec); }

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
  int64_t size() const noexcept { return FSize; }

  // Completes the read-ahead and closes the file; raises as file_error what
  // TCachedFileReader::Done raises. Closing a closed reader does nothing.
  void close();
  void close(std::error_code& Ec) noexcept;

  // The first failure kept by a reader opened without exceptions.
  std::error_code error() const noexcept { return FError; }

  // The library's reader, for what the face does not cover, lent while the
  // object returned lives (see raw_reader); no range may step meanwhile. A
  // reader without a file, closed, or on a file of the caller's raises
  // file_error codes::invalid_handle.
  [[nodiscard]] raw_reader raw();

 private:
  friend class line_range;
  friend class chunk_range;
  friend class raw_reader;

  // The bytes held: [At, End), and whether nothing follows them.
  struct THeld {
    const uint8_t* At;
    const uint8_t* End;
    bool Last;
  };
  THeld Held() const noexcept { return FHeld; }
  // A range ends: the bytes held before At have been handed out.
  void Consumed(const uint8_t* At) noexcept {
    if (At != nullptr && FHeld.At <= At && At <= FHeld.End) FHeld.At = At;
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
    FHeld = std::exchange(Other.FHeld, THeld{nullptr, nullptr, true});
    FSize = Other.FSize;
    FArrival = Other.FArrival;
    FBorrowed = Other.FBorrowed;
    FError = Other.FError;
    FKeep = Other.FKeep;
    FFailed = Other.FFailed;
    FClosed = Other.FClosed;
    FName = std::move(Other.FName);
  }
  void Open(const file_name& Name, mode Mode);
  void OpenKept(const file_name& Name, std::error_code& Ec, mode Mode) noexcept;
  void OpenNative(native_file File);
  void Load() noexcept;      // the bytes held, from the library's reader
  void TakeBack() noexcept;  // the end of a raw_reader
  void Finish() noexcept;

  std::unique_ptr<TCachedFileReader, detail::TReaderDelete> FRaw;  // its own allocation: the worker points to it
  THeld FHeld{nullptr, nullptr, true};  // the bytes held; none once closed or failed
  int64_t FSize = 0;
  bool FArrival = false;   // a short read is data, not the end (a pipe, a device)
  bool FBorrowed = false;  // the caller's file: never closed here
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

  line_range(reader&& Source, line_end End) noexcept : FOwned(std::move(Source)), FEnd(End) {}
  // Split at each Delimiter, as lf splits at each line feed.
  line_range(reader&& Source, char Delimiter) noexcept
      : FOwned(std::move(Source)), FEnd(line_end::lf), FDelimiter(static_cast<uint8_t>(Delimiter)) {}
  // The lines of a reader the caller holds, which goes on behind the last
  // line handed out when the range ends.
  line_range(reader& Source, line_end End) noexcept : FSource(&Source), FEnd(End) {}
  line_range(reader& Source, char Delimiter) noexcept
      : FSource(&Source), FEnd(line_end::lf), FDelimiter(static_cast<uint8_t>(Delimiter)) {}
  // A range moves as a whole (into a std::views pipeline, say) before it is
  // walked; the iterators of a range moved from are stale.
  line_range(line_range&& Other) noexcept { Take(Other); }
  line_range& operator=(line_range&& Other) noexcept {
    if (this != &Other) {
      End();
      Take(Other);
    }
    return *this;
  }
  ~line_range() { End(); }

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
  std::error_code error() const noexcept { return Source().error(); }
  reader& source() noexcept { return *FSource; }

 private:
  friend class iterator;

  const reader& Source() const noexcept { return FSource != nullptr ? *FSource : FOwned; }
  void Take(line_range& Other) noexcept {
    FOwned = std::move(Other.FOwned);
    FSource = Other.FSource == &Other.FOwned ? &FOwned : Other.FSource;
    Other.FSource = &Other.FOwned;
    FEnd = Other.FEnd;
    FDelimiter = Other.FDelimiter;
    FMaxLine = Other.FMaxLine;
    FBegun = Other.FBegun;
    FRule = Other.FRule;
    FWalk = Other.FWalk;
    FStore = std::exchange(Other.FStore, {});
    FResume = std::exchange(Other.FResume, nullptr);
  }
  // The reader goes on behind the last line handed out; the long-line room goes.
  void End() noexcept {
    FSource->Consumed(std::exchange(FResume, nullptr));
    detail::FreeLineStore(FStore);
  }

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

  reader FOwned;                // the reader of a range that owns it
  reader* FSource = &FOwned;    // the reader walked: FOwned, or the caller's
  line_end FEnd;
  uint8_t FDelimiter = 10;  // lf and crlf: the byte that ends a line
  size_t FMaxLine = default_max_line;
  bool FBegun = false;
  TRule FRule{};
  TWalk FWalk;
  // A line too long for the reader's lead is gathered here, once, rather
  // than carried in front of every block it spans.
  detail::TLineStore FStore;
  // Where the reader goes on when the range ends: behind the line end of the
  // last line handed out, set by the iterator that ends last.
  const uint8_t* FResume = nullptr;
};

class line_range::iterator {
 public:
  using iterator_concept = std::input_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;

  iterator() noexcept = default;
  iterator(const iterator&) noexcept = default;
  iterator& operator=(const iterator&) noexcept = default;
  // Tells the range where its reader would go on (see line_range::FResume).
  // Forced inline as the steps are: the loop's cleanup when a step raises
  // calls it from a cold path, where GCC leaves a call out of line, and a
  // destructor called out of line takes the iterator's address, so that the
  // iterator's fields would live in memory through the whole walk, stored
  // and loaded at every step, rather than in registers.
  [[gnu::always_inline]] ~iterator() {
    if (FRange != nullptr) FRange->FResume = Resume();
  }

  // Each step is forced inline, so that a caller's translation unit of any
  // size walks the lines as fast as a small one.
  [[gnu::always_inline]] std::string_view operator*() const noexcept { return FLine; }
  [[gnu::always_inline]] iterator& operator++() {
    Step();
    return *this;
  }
  [[gnu::always_inline]] void operator++(int) { Step(); }
  [[gnu::always_inline]] friend bool operator==(const iterator& I, std::default_sentinel_t) noexcept {
    return I.FDone;
  }

 private:
  friend class line_range;

  // The first byte behind the last line handed out and its line end: the
  // next line start of the window, else the window's end (its last bytes
  // were a line end), else the end of the bytes held.
  [[gnu::always_inline]] const uint8_t* Resume() const noexcept {
    if (FDone) return W().End;
    if (FStarts != 0) return FBase + std::countr_zero(FStarts);
    return W().End - FBase > 64 ? FBase + 64 : W().End;
  }

  [[gnu::always_inline]] explicit iterator(line_range* Range)
      : FRange(Range) {
    Range->FRule = {Range->FEnd == line_end::any ? ~uint64_t{0} : 0, Range->FDelimiter,
                    Range->FEnd == line_end::lf ? Range->FDelimiter : uint8_t{13}, Range->FEnd == line_end::crlf,
                    Range->FMaxLine < 63};
    Start(Range->FSource->Held());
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
    const reader::THeld Held = FRange->FSource->Next(Open != nullptr ? Open : W().End);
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

  explicit chunk_range(reader&& Source) noexcept : FOwned(std::move(Source)) {}
  // The chunks of a reader the caller holds, which goes on behind the last
  // chunk handed out when the range ends.
  explicit chunk_range(reader& Source) noexcept : FSource(&Source) {}
  chunk_range(chunk_range&& Other) noexcept { Take(Other); }
  chunk_range& operator=(chunk_range&& Other) noexcept {
    if (this != &Other) Take(Other);
    return *this;
  }

  // One pass: a second begin() gives an iterator at the end.
  iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }
  std::error_code error() const noexcept { return FSource->error(); }
  reader& source() noexcept { return *FSource; }

 private:
  void Take(chunk_range& Other) noexcept {
    FOwned = std::move(Other.FOwned);
    FSource = Other.FSource == &Other.FOwned ? &FOwned : Other.FSource;
    Other.FSource = &Other.FOwned;
    FBegun = Other.FBegun;
  }
  reader FOwned;
  reader* FSource = &FOwned;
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
    reader& Source = *FRange->FSource;
    reader::THeld Held = Source.Held();
    if (!First) {
      if (Held.Last) {
        FDone = true;
        return;
      }
      Held = Source.Next(Held.End);
    }
    // A held block is empty only at the end of the file (or, read as it
    // arrives, before the next read).
    while (Held.At == Held.End) {
      if (Held.Last) {
        FDone = true;
        return;
      }
      Held = Source.Next(Held.End);
    }
    FChunk = std::span<const std::byte>(reinterpret_cast<const std::byte*>(Held.At),
                                        static_cast<size_t>(Held.End - Held.At));
    // The chunk is handed out: the reader holds nothing more unread, and a
    // range taken from it next goes on behind the chunk.
    Source.Consumed(Held.End);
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
[[nodiscard]] BRIMSELS_API line_range lines(const file_name& Name, line_end End = line_end::crlf);
[[nodiscard]] BRIMSELS_API line_range lines(const file_name& Name, line_end End, std::error_code& Ec) noexcept;
[[nodiscard]] inline line_range lines(reader&& Source, line_end End = line_end::crlf) noexcept {
  return line_range(std::move(Source), End);
}
// The lines of a reader the caller holds, which then goes on behind them.
[[nodiscard]] inline line_range lines(reader& Source, line_end End = line_end::crlf) noexcept {
  return line_range(Source, End);
}
// The lines of standard input, or of a file of the caller's, as they arrive.
[[nodiscard]] BRIMSELS_API line_range lines(native_file File, line_end End = line_end::crlf);
[[nodiscard]] BRIMSELS_API line_range lines(native_file File, line_end End, std::error_code& Ec) noexcept;
// The pieces of the file between the bytes Delimiter, as Rust's read_until
// and Go's Scanner with a split of its own give them: each Delimiter ends
// one piece (so two in a row end an empty one), a last piece without one is
// a piece too, and a piece comes without its Delimiter.
[[nodiscard]] BRIMSELS_API line_range lines(const file_name& Name, char Delimiter);
[[nodiscard]] BRIMSELS_API line_range lines(const file_name& Name, char Delimiter, std::error_code& Ec) noexcept;
[[nodiscard]] inline line_range lines(reader&& Source, char Delimiter) noexcept {
  return line_range(std::move(Source), Delimiter);
}
[[nodiscard]] inline line_range lines(reader& Source, char Delimiter) noexcept {
  return line_range(Source, Delimiter);
}

// The blocks of the named file, of a reader already open, or without exceptions.
[[nodiscard]] BRIMSELS_API chunk_range chunks(const file_name& Name);
[[nodiscard]] BRIMSELS_API chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept;
[[nodiscard]] inline chunk_range chunks(reader&& Source) noexcept { return chunk_range(std::move(Source)); }
[[nodiscard]] inline chunk_range chunks(reader& Source) noexcept { return chunk_range(Source); }
[[nodiscard]] BRIMSELS_API chunk_range chunks(native_file File);
[[nodiscard]] BRIMSELS_API chunk_range chunks(native_file File, std::error_code& Ec) noexcept;

}  // namespace Brimsels
