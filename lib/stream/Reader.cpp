#include <Brimsels/stream/Reader.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/core/CachedFileReader.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

reader::reader(const file_name& Name, mode Mode) { Open(Name, Mode); }

reader::reader(const file_name& Name, std::error_code& Ec, mode Mode) noexcept { OpenKept(Name, Ec, Mode); }

void detail::TReaderDelete::operator()(TCachedFileReader* Raw) const noexcept { delete Raw; }

namespace {
constexpr const char* kOpening = "open for reading";
}  // namespace

void reader::Load() noexcept {
  TCachedFileReader& Raw = *FRaw;
  // Read as it arrives, a block is the end of the data only when its read
  // brought nothing: any other short block is data, and the next read waits
  // for more.
  if (FArrival && Raw.Finishing && Raw.Block.Used > 0) Raw.Finishing = false;
  FHeld = {Raw.Cursor, Raw.Cursor + Raw.Remaining, Raw.Finishing};
}

void reader::Open(const file_name& Name, mode Mode) {
  FName = Name.text();
  if (Name.has_nul()) detail::RaiseNulName(kOpening, Name.text());
  if (!Name.representable()) detail::RaiseNoNarrowName(kOpening, Name.text());
  auto Raw = std::unique_ptr<TCachedFileReader, detail::TReaderDelete>(new TCachedFileReader);
  try {
    // no Done after a failed Open: it released all
    detail::OpenForReading(*Raw, Name, Mode == mode::async, TCachedFileReader::ArrivalReaderCallback);
  } catch (...) {
    if (FKeep) throw;
    throw detail::CurrentFileError(kOpening, FName, codes::open_failed, true);
  }
  FRaw = std::move(Raw);
  FSize = FRaw->FileSize;
  FArrival = FRaw->Callback == TCachedFileReader::ArrivalReaderCallback;
  Load();
}

reader::reader(native_file File) { OpenNative(File); }

reader::reader(native_file File, std::error_code& Ec) noexcept {
  FKeep = true;
  detail::OpenAsValue(Ec, [&] { OpenNative(File); });
}

void reader::OpenNative(native_file File) {
  FName = detail::NativeName(File);
  auto Raw = std::unique_ptr<TCachedFileReader, detail::TReaderDelete>(new TCachedFileReader);
  Raw->Handle = detail::NativeHandle(File);
  if (!HandleIsFile(Raw->Handle)) {
    Raw->Handle = INVALID_HANDLE_VALUE;
    throw file_error(make_error_code(codes::invalid_handle), kOpening, FName);
  }
  try {
    // Read where it stands, as its data arrives, by the caller's thread: a
    // handle of the caller's may not be opened for overlapped requests, and
    // may be a pipe or a console. On a disk file a short read is its end, and
    // the read behind it brings nothing.
    Raw->PrepareReader(BlockPages, TCachedFileReader::ArrivalReaderCallback, nullptr);
  } catch (...) {
    Raw->Handle = INVALID_HANDLE_VALUE;  // the caller's
    throw detail::CurrentFileError("read", FName, codes::read_fault);
  }
  FBorrowed = true;
  FArrival = true;
  FRaw = std::move(Raw);
  Load();
}

void reader::OpenKept(const file_name& Name, std::error_code& Ec, mode Mode) noexcept {
  FKeep = true;
  Ec.clear();
  if (Name.has_nul()) {
    Ec = make_error_code(codes::invalid_parameter);
    return;
  }
  if (!Name.representable()) {
    Ec = make_error_code(codes::no_unicode_translation);
    return;
  }
  TakeOpenFailureCode();  // a code an earlier open left is not this one's
  try {
    Open(Name, Mode);
  } catch (...) {
    Ec = detail::CurrentError(detail::OpenFailureCode(Name));
  }
}

reader::THeld reader::Next(const uint8_t* Unread) {
  TCachedFileReader& Raw = *FRaw;
  // Cursor + Remaining stays at the end of the data held, as the reader expects.
  uint8_t* End = const_cast<uint8_t*>(FHeld.End);  // the block is the reader's own memory
  auto* From = const_cast<uint8_t*>(Unread);
  // The flush carries the unread bytes from the end of the block: a block
  // read as it arrived may end short of it, and its unread bytes move there
  // first (over bytes read already).
  if (uint8_t* const BlockEnd = Raw.Block.Data + Raw.Block.Size; End != BlockEnd && End != From) {
    const auto Count = static_cast<size_t>(End - From);
    std::memmove(BlockEnd - Count, From, Count);
    From = BlockEnd - Count;
    End = BlockEnd;
  }
  Raw.Cursor = From;
  Raw.Remaining = static_cast<int32_t>(End - From);
  try {
    Raw.Flush();
  } catch (...) {
    FFailed = true;
    FHeld = {nullptr, nullptr, true};
    if (!FError) FError = detail::CurrentError(codes::read_fault);
    if (!FKeep) throw detail::CurrentFileError("read", FName, codes::read_fault);
    return FHeld;
  }
  Load();
  return FHeld;
}

void reader::Refuse(uint32_t Code, const std::string& Cause) {
  FFailed = true;
  FHeld = {nullptr, nullptr, true};
  if (!FError) FError = make_error_code(Code);
  if (!FKeep) throw file_error(make_error_code(Code), "read", FName, Cause);
}

void reader::close() {
  if (!FRaw || FClosed) return;
  FClosed = true;
  FHeld = {nullptr, nullptr, true};
  try {
    if (FBorrowed) {
      // The caller's file: let go, not closed.
      struct TLetGo {
        TCachedFileReader& Raw;
        ~TLetGo() {
          Raw.Handle = INVALID_HANDLE_VALUE;
          Raw.FileName.clear();
        }
      } LetGo{*FRaw};
      FRaw->TBrimsel::Done();
    } else {
      FRaw->Done();
    }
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
  Range->FSource->Refuse(codes::line_too_long, Format("a line longer than %d bytes", {static_cast<long long>(MaxLine)}));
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
      Range->FSource->Refuse(codes::not_enough_memory, "no memory for a line of this length");
      return false;
    }
    if (Store.Size <= MaxLine) return true;
    RefuseLine(Range, MaxLine);
    return false;
  };
  if (!Add(From, End)) return Ended();
  for (;;) {
    const reader::THeld Held = Range->FSource->Next(End);  // nothing unread: the open line is in the store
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
    if (Stop == nullptr && Range->FSource->FFailed) return Ended();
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
  return line_range(reader(Name, Ec), End);
}

line_range lines(const file_name& Name, char Delimiter) { return line_range(reader(Name), Delimiter); }

line_range lines(const file_name& Name, char Delimiter, std::error_code& Ec) noexcept {
  return line_range(reader(Name, Ec), Delimiter);
}

line_range lines(native_file File, line_end End) { return line_range(reader(File), End); }

line_range lines(native_file File, line_end End, std::error_code& Ec) noexcept {
  return line_range(reader(File, Ec), End);
}

chunk_range chunks(native_file File) { return chunk_range(reader(File)); }

chunk_range chunks(native_file File, std::error_code& Ec) noexcept { return chunk_range(reader(File, Ec)); }

raw_reader reader::raw() {
  if (!FRaw || FClosed || FBorrowed)
    throw file_error(make_error_code(codes::invalid_handle), "raw", FName,
                     FBorrowed ? "the file is the caller's, and the library's reader would close it"
                               : "the reader is closed");
  if (!FFailed) {
    FRaw->Cursor = const_cast<uint8_t*>(FHeld.At);
    FRaw->Remaining = static_cast<int32_t>(FHeld.End - FHeld.At);
  }
  return raw_reader(*this, FRaw.get());
}

raw_reader::~raw_reader() { FOwner->TakeBack(); }

void reader::TakeBack() noexcept {
  if (!HandleIsFile(FRaw->Handle)) {
    // The library's reader was finished through raw().
    FClosed = true;
    FHeld = {nullptr, nullptr, true};
    return;
  }
  if (!FFailed) Load();
}

chunk_range chunks(const file_name& Name) { return chunk_range(reader(Name)); }

chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept {
  return chunk_range(reader(Name, Ec));
}

}  // namespace Brimsels
