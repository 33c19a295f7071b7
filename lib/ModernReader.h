// An owning reader over TCachedFileReader, and the ranges over it: the lines
// of a file as std::string_view (Brimsels::lines) and its blocks as
// std::span<const std::byte> (Brimsels::chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/CachedFileReader.h"
#include "lib/ModernError.h"
#include "lib/ModernFileName.h"

namespace Brimsels {

// Where a line ends, chosen by the caller:
// - lf: at each line feed; a carriage return in front of it stays in the line;
// - crlf: at each line feed, a carriage return just in front of it being part
//   of the line end (so "a\r\n" and "a\n" are both the line "a");
// - any: at any run of carriage returns and line feeds, which is skipped as a
//   whole, so that there are no empty lines (the read benchmark's rule).
// With lf and crlf every line end ends one line, so "\n\n" is two empty lines;
// with all three a last line without a line end is a line, and an empty file
// has none.
enum class line_end : uint8_t { lf, crlf, any };

// Reads a file front to back. A reader opened by its constructor raises the
// library's exceptions; one opened by open(Name, Ec) raises nothing: a failed
// read ends its ranges early and is kept (error()), as Go's bufio.Scanner
// keeps its Err.
class reader final {
 public:
  // No file: only destruction, assignment and is_open().
  reader() noexcept = default;
  // Opens the file and reads its first block; raises EBrimsel "Cannot read
  // file:\r<name>" when it cannot be opened (or a path has no narrow name),
  // and the failure of the first read.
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
  // The file's size when it was opened.
  int64_t size() const noexcept { return FRaw ? FRaw->FileSize : 0; }

  // Completes the read-ahead and closes the file; raises what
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

  void Take(reader& Other) noexcept {
    FRaw = std::move(Other.FRaw);
    FError = Other.FError;
    FKeep = Other.FKeep;
    FFailed = Other.FFailed;
    FClosed = Other.FClosed;
  }
  void Open(const file_name& Name, mode Mode);
  void Finish() noexcept;

  std::unique_ptr<TCachedFileReader> FRaw;  // its own allocation: the worker points to it
  std::error_code FError;
  bool FKeep = false;    // opened without exceptions: failures are kept
  bool FFailed = false;  // a read failed: nothing more is held
  bool FClosed = false;
};

namespace detail {

// The bits of the line-end bytes among the 32 at P (bit i: P[i]): line feeds
// alone with OnlyLf, else carriage returns and line feeds. The walk reads
// whole windows of 32 bytes, also when fewer are held (it ignores the bits
// past the end): a reader's block has at least a page of room behind its
// data area, and the bytes held never pass that area's end.
inline uint32_t EndMask(const uint8_t* P, bool OnlyLf) noexcept {
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8(10);
  const __m128i Cr = _mm_set1_epi8(OnlyLf ? 10 : 13);
  const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
  const uint32_t Low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(A, Lf), _mm_cmpeq_epi8(A, Cr))));
  const uint32_t High = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(B, Lf), _mm_cmpeq_epi8(B, Cr))));
  return Low | (High << 16);
#else
  uint32_t Bits = 0;
  for (int I = 0; I < 32; ++I)
    if (P[I] == 10 || (!OnlyLf && P[I] == 13)) Bits |= 1u << I;
  return Bits;
#endif
}

}  // namespace detail

// The lines of a file, for one pass: for (std::string_view Line : lines(Name)).
// A line comes without its line end. Its view stays valid until the next
// step of the iteration (the step may read the next block, which moves the
// bytes held); a line longer than a block still comes whole, carried in
// front of the next block.
class line_range final {
 public:
  class iterator;

  line_range(reader&& Source, line_end End) noexcept : FReader(std::move(Source)), FEnd(End) {}

  iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }

  // A kept failure of the reader (opened without exceptions): the lines
  // ended early. Look at it after the loop.
  std::error_code error() const noexcept { return FReader.error(); }
  reader& source() noexcept { return FReader; }

 private:
  reader FReader;
  line_end FEnd;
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

  explicit iterator(line_range* Range) : FRange(Range), FEndRule(Range->FEnd) {
    Start(Range->FReader.Held());
    FDone = false;
    Step();
  }

  // The walk goes through the bytes held in windows of 32 (FBase), with the
  // window's line starts and line stops as bit masks, so that a step finds
  // its line with a bit scan or two rather than byte by byte; a new window's
  // masks cost two 16-byte compares.
  //
  // any: a line starts at a byte that is no line end and follows one (or
  // the start of the data), and stops at a line end that follows such a
  // byte, so runs of line ends fall between lines. FLineStart: the line
  // begun and not yet stopped; nullptr: none.
  // lf, crlf: every line feed stops a line, and the next starts behind it;
  // FLineStart is always the current line's start.
  [[gnu::always_inline]] void Step() {
    // One test of the rule per step; the walk itself is made for its rule.
    switch (FEndRule) {
      case line_end::any: return StepAs<line_end::any>();
      case line_end::crlf: return StepAs<line_end::crlf>();
      case line_end::lf: return StepAs<line_end::lf>();
    }
  }

  template <line_end Rule>
  [[gnu::always_inline]] void StepAs() {
    for (;;) {
      if constexpr (Rule == line_end::any) {
        if (FLineStart == nullptr && FStarts != 0) {
          FLineStart = FBase + __builtin_ctz(FStarts);
          FStarts &= FStarts - 1;
        }
        if (FLineStart != nullptr && FStops != 0) {
          const uint8_t* const Stop = FBase + __builtin_ctz(FStops);
          FStops &= FStops - 1;
          Take(FLineStart, Stop);
          FLineStart = nullptr;
          return;
        }
      } else if (FStops != 0) {
        const uint8_t* const Stop = FBase + __builtin_ctz(FStops);
        FStops &= FStops - 1;
        const uint8_t* const Start = FLineStart;
        FLineStart = Stop + 1;
        Take(Start, Rule == line_end::crlf && Stop > Start && Stop[-1] == 13 ? Stop - 1 : Stop);
        return;
      }
      if (FEnd - FBase > 32) [[likely]] {
        FBase += 32;
        Window<Rule>();
        continue;
      }
      if (AtEnd()) return;
    }
  }

  // The masks of the window at FBase, of the bytes held in it.
  template <line_end Rule>
  [[gnu::always_inline]] void Window() {
    uint32_t Ends = detail::EndMask(FBase, Rule != line_end::any);
    const ptrdiff_t Held = FEnd - FBase;
    const uint32_t Valid = Held >= 32 ? ~0u : (1u << Held) - 1;
    Ends &= Valid;
    if constexpr (Rule == line_end::any) {
      const uint32_t AfterEnd = (Ends << 1) | FPrevEnd;
      FStarts = ~Ends & AfterEnd & Valid;
      FStops = Ends & ~AfterEnd;
      FPrevEnd = Ends >> 31;
    } else {
      FStops = Ends;
    }
  }

  // The end of the bytes held: the last line, the end of the lines, or the
  // next block (with the line begun carried in front of it, and walked
  // again from its start). True when the step is over.
  bool AtEnd() {
    const uint8_t* const Open = FEndRule == line_end::any ? FLineStart : (FLineStart < FEnd ? FLineStart : nullptr);
    if (FLast) {
      if (Open == nullptr) {
        FDone = true;
        return true;
      }
      Take(Open, FEnd);
      FLineStart = FEndRule == line_end::any ? nullptr : FEnd;
      FBase = FEnd;  // past the end: the next step ends the lines
      FStarts = FStops = 0;
      return true;
    }
    const reader::THeld Held = FRange->FReader.Next(Open != nullptr ? Open : FEnd);
    Start(Held);
    return false;
  }

  // The walk from the start of the bytes held (a carried line is walked again).
  void Start(const reader::THeld& Held) {
    FBase = Held.At;
    FEnd = Held.End;
    FLast = Held.Last;
    FLineStart = FEndRule == line_end::any ? nullptr : Held.At;
    FPrevEnd = 1;
    FStarts = FStops = 0;
    if (FBase >= FEnd) return;
    switch (FEndRule) {
      case line_end::any: return Window<line_end::any>();
      case line_end::crlf: return Window<line_end::crlf>();
      case line_end::lf: return Window<line_end::lf>();
    }
  }

  void Take(const uint8_t* From, const uint8_t* To) {
    FLine = std::string_view(reinterpret_cast<const char*>(From), static_cast<size_t>(To - From));
  }

  line_range* FRange = nullptr;
  const uint8_t* FBase = nullptr;       // the window
  const uint8_t* FEnd = nullptr;        // the end of the bytes held
  const uint8_t* FLineStart = nullptr;  // see Step
  uint32_t FStarts = 0;                 // any: the line starts of the window not yet taken
  uint32_t FStops = 0;                  // the line stops of the window not yet taken
  uint32_t FPrevEnd = 1;                // any: the byte before the window is a line end
  std::string_view FLine;
  line_end FEndRule = line_end::lf;
  bool FLast = true;
  bool FDone = true;
};

inline line_range::iterator line_range::begin() { return iterator(this); }

// The blocks of a file as they are read, for one pass: for
// (std::span<const std::byte> Chunk : chunks(Name)). Each view stays valid
// until the next step; together they are the file's bytes in order, none of
// them empty.
class chunk_range final {
 public:
  class iterator;

  explicit chunk_range(reader&& Source) noexcept : FReader(std::move(Source)) {}

  iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }
  std::error_code error() const noexcept { return FReader.error(); }
  reader& source() noexcept { return FReader; }

 private:
  reader FReader;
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

inline chunk_range::iterator chunk_range::begin() { return iterator(this); }

// The lines of the named file (raising the library's exceptions), of a reader
// already open, or without exceptions (on a failed open Ec holds the code and
// the range is empty).
line_range lines(const file_name& Name, line_end End = line_end::lf);
line_range lines(const file_name& Name, line_end End, std::error_code& Ec) noexcept;
inline line_range lines(reader&& Source, line_end End = line_end::lf) noexcept {
  return line_range(std::move(Source), End);
}

// The blocks of the named file, of a reader already open, or without exceptions.
chunk_range chunks(const file_name& Name);
chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept;
inline chunk_range chunks(reader&& Source) noexcept { return chunk_range(std::move(Source)); }

}  // namespace Brimsels
