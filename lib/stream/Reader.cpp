#include <Brimsels/stream/Reader.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

reader::reader(const file_name& Name, mode Mode) { Open(Name, Mode); }

namespace {
constexpr const char* kOpening = "open for reading";
}  // namespace

void reader::Open(const file_name& Name, mode Mode) {
  FName = Name.text();
  if (Name.has_nul()) detail::RaiseNulName(kOpening, Name.text());
  if (!Name.representable()) detail::RaiseNoNarrowName(kOpening, Name.text());
  auto Raw = std::make_unique<TCachedFileReader>();
  try {
    Raw->OpenAny(Name.text(), Mode == mode::async);  // no Done after a failed Open: it released all
  } catch (...) {
    if (FKeep) throw;
    throw detail::CurrentFileError(kOpening, FName, codes::open_failed, true);
  }
  FRaw = std::move(Raw);
}

reader reader::open(const file_name& Name, std::error_code& Ec, mode Mode) noexcept {
  reader R;
  R.FKeep = true;
  Ec.clear();
  if (Name.has_nul()) {
    Ec = make_error_code(codes::invalid_parameter);
    return R;
  }
  if (!Name.representable()) {
    Ec = make_error_code(codes::no_unicode_translation);
    return R;
  }
  TakeOpenFailureCode();  // a code an earlier open left is not this one's
  try {
    R.Open(Name, Mode);
  } catch (...) {
    Ec = detail::CurrentError(detail::OpenFailureCode(Name.text()));
  }
  return R;
}

reader::THeld reader::Next(const uint8_t* Unread) {
  TCachedFileReader& Raw = *FRaw;
  // Cursor + Remaining stays at the end of the data held, as the reader expects.
  uint8_t* const End = Raw.Cursor + Raw.Remaining;
  Raw.Cursor = const_cast<uint8_t*>(Unread);  // the block is the reader's own memory
  Raw.Remaining = static_cast<int32_t>(End - Unread);
  try {
    Raw.Flush();
  } catch (...) {
    FFailed = true;
    if (!FError) FError = detail::CurrentError(codes::read_fault);
    if (!FKeep) throw detail::CurrentFileError("read", FName, codes::read_fault);
  }
  return Held();
}

void reader::Refuse(uint32_t Code, const std::string& Cause) {
  FFailed = true;
  if (!FError) FError = make_error_code(Code);
  if (!FKeep) throw file_error(make_error_code(Code), "read", FName, Cause);
}

void reader::close() {
  if (!FRaw || FClosed) return;
  FClosed = true;
  try {
    FRaw->Done();
  } catch (...) {
    throw detail::CurrentFileError("read", FName, codes::read_fault);
  }
}

void reader::close(std::error_code& Ec) noexcept {
  Ec.clear();
  try {
    close();
  } catch (...) {
    Ec = detail::CurrentError(codes::read_fault);
  }
  if (!Ec) Ec = FError;
}

void reader::Finish() noexcept {
  std::error_code Ignored;
  close(Ignored);
  FRaw.reset();
}

namespace detail {

void FreeLineStore(TLineStore& Store) noexcept {
  std::free(Store.Data);
  Store = TLineStore{};
}

namespace {

// Adds [From, To) to Store, its room doubled as needed.
void Append(TLineStore& Store, const uint8_t* From, const uint8_t* To) {
  const auto Count = static_cast<size_t>(To - From);
  if (Store.Room - Store.Size < Count) {
    const size_t Room = std::max(Store.Size + Count, Store.Room * 2);
    void* const Grown = std::realloc(Store.Data, Room);
    if (Grown == nullptr) throw std::bad_alloc();
    Store.Data = static_cast<char*>(Grown);
    Store.Room = Room;
  }
  if (Count > 0) std::memcpy(Store.Data + Store.Size, From, Count);
  Store.Size += Count;
}

}  // namespace
}  // namespace detail

void line_range::iterator::RefuseLine(line_range* Range, size_t MaxLine) {
  Range->FReader.Refuse(codes::line_too_long, Format("a line longer than %d bytes", {static_cast<long long>(MaxLine)}));
}

line_range::iterator::TGathered line_range::iterator::Gather(line_range* Range, const uint8_t* From,
                                                             const uint8_t* End, uint8_t Second, bool TrimCr) {
  const uint8_t First = Range->FDelimiter;
  const size_t MaxLine = Range->FMaxLine;
  detail::TLineStore& Store = Range->FStore;
  Store.Size = 0;
  TGathered Out{};
  // The lines end here: a refused line, a kept failure, no memory.
  const auto Ended = [&] {
    Out.Done = true;
    Out.Rest = {End, End, true};
    return Out;
  };
  const auto Add = [&](const uint8_t* A, const uint8_t* B) {
    try {
      detail::Append(Store, A, B);
    } catch (const std::bad_alloc&) {
      Range->FReader.Refuse(codes::not_enough_memory, "no memory for a line of this length");
      return false;
    }
    if (Store.Size <= MaxLine) return true;
    RefuseLine(Range, MaxLine);
    return false;
  };
  if (!Add(From, End)) return Ended();
  for (;;) {
    const reader::THeld Held = Range->FReader.Next(End);  // nothing unread: the open line is in the store
    End = Held.End;
    // The first line end of the block, found a window at a time.
    const uint8_t* Stop = nullptr;
    for (const uint8_t* P = Held.At; P < Held.End; P += 64) {
      uint64_t Ends = detail::EndMask(P, First, Second);
      if (Held.End - P < 64) Ends &= (uint64_t{1} << (Held.End - P)) - 1;
      if (Ends != 0) {
        Stop = P + __builtin_ctzll(Ends);
        break;
      }
    }
    if (!Add(Held.At, Stop != nullptr ? Stop : Held.End)) return Ended();
    if (Stop == nullptr && !Held.Last) continue;
    // A kept failure: the data ends, and the part gathered is no line.
    if (Stop == nullptr && Range->FReader.FFailed) return Ended();
    if (TrimCr && Stop != nullptr && Store.Size > 0 && Store.Data[Store.Size - 1] == 13) --Store.Size;
    Out.Line = std::string_view(Store.Data, Store.Size);
    // Behind a line end, the walk goes on as at the start of a block: the
    // byte there follows a line end. The last line without one leaves nothing.
    Out.Rest = {Stop != nullptr ? Stop + 1 : Held.End, Held.End, Held.Last};
    return Out;
  }
}

line_range lines(const file_name& Name, line_end End) { return line_range(reader(Name), End); }

line_range lines(const file_name& Name, line_end End, std::error_code& Ec) noexcept {
  return line_range(reader::open(Name, Ec), End);
}

line_range lines(const file_name& Name, char Delimiter) { return line_range(reader(Name), Delimiter); }

line_range lines(const file_name& Name, char Delimiter, std::error_code& Ec) noexcept {
  return line_range(reader::open(Name, Ec), Delimiter);
}

chunk_range chunks(const file_name& Name) { return chunk_range(reader(Name)); }

chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept {
  return chunk_range(reader::open(Name, Ec));
}

}  // namespace Brimsels
