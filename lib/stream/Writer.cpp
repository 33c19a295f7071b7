#include <Brimsels/stream/Writer.h>
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/core/OSError.h>

#include <algorithm>
#include <cstdint>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {
namespace {

constexpr const char* kOpening = "open for writing";

// The file's data written through to the device; a pipe, a console or a
// device has nothing to write through (and Linux refuses fdatasync there).
void WriteThrough(HANDLE Handle) {
  if (GetFileType(Handle) == FILE_TYPE_DISK && !FlushFileBuffers(Handle)) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);
}

// Done for a file of the caller's: the last block written (and with
// Durable, written through), and the handle let go rather than closed.
void DoneBorrowed(TCachedFileWriter& Raw, bool Durable) {
  struct TLetGo {
    TCachedFileWriter& Raw;
    ~TLetGo() {
      Raw.Handle = INVALID_HANDLE_VALUE;
      Raw.FileName.clear();
    }
  } LetGo{Raw};
  Raw.TBrimsel::Done();
  if (Durable) WriteThrough(Raw.Handle);
}

// Writes the block held so far (after the write in flight) and starts the
// next block at the front of the data area, the file position of the next
// write then right behind these bytes.
void WriteHeld(TCachedFileWriter& Raw) {
  const auto Held = static_cast<int32_t>(Raw.Cursor - Raw.Block.Data);
  if (Raw.Worker != nullptr) {
    if (Raw.Worker->Pending != 0) Raw.Worker->Wait();
    if (Held > 0 && Raw.Worker->TransferDirect(Raw.Block.Data, Held) != Held)
      TBrimsel::RaiseSizeError(bkWriter, Held);
  } else if (Held > 0) {
    if (Raw.Callback(&Raw, Raw.Block.Data, Held) != Held) TBrimsel::RaiseSizeError(bkWriter, Held);
  }
  Raw.Cursor = Raw.Block.Data;
  Raw.Remaining = Raw.Block.Size;
}

// Where a failed writer's stores go: nobody reads it. One per thread, so that
// failed writers of several threads do not race on it.
thread_local char ScratchRoom[reserve_limit + 64];

uint8_t* Scratch() noexcept { return reinterpret_cast<uint8_t*>(ScratchRoom); }

// The longest run handed to TBrimsel::Write at once: its sizes are 32-bit.
constexpr size_t kLongestRun = size_t{1} << 30;

// The face's room: what is free up to the end of the data area, at most
// reserve_limit (0 when nothing is: a finished writer).
size_t RoomOf(const uint8_t* Cursor, const uint8_t* End) noexcept {
  const ptrdiff_t Free = End - Cursor;
  return Free <= 0 ? 0 : std::min(static_cast<size_t>(Free), reserve_limit);
}

static_assert(reserve_limit <= static_cast<size_t>(PageSize), "a reservation fits the overflow room");

}  // namespace

void detail::TWriterDelete::operator()(TCachedFileWriter* Raw) const noexcept { delete Raw; }

writer::writer(const file_name& Name, mode Mode, open_mode How) { Open(Name, Mode, How); }

writer::writer(const file_name& Name, std::error_code& Ec, mode Mode, open_mode How) noexcept {
  OpenKept(Name, Ec, Mode, How);
}

void writer::Open(const file_name& Name, mode Mode, open_mode How) {
  FName = Name.text();
  if (Name.has_nul()) detail::RaiseNulName(kOpening, Name.text());
  if (!Name.representable()) detail::RaiseNoNarrowName(kOpening, Name.text());
  auto Raw = std::unique_ptr<TCachedFileWriter, detail::TWriterDelete>(new TCachedFileWriter);
  try {
    // No Done after a failed Open: it released all.
    detail::OpenForWriting(*Raw, Name, Mode == mode::async, How == open_mode::append);
  } catch (...) {
    if (FKeep) throw;
    throw detail::CurrentFileError(kOpening, FName, codes::open_failed, true);
  }
  FRaw = std::move(Raw);
  Load();
}

void writer::OpenKept(const file_name& Name, std::error_code& Ec, mode Mode, open_mode How) noexcept {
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
    Open(Name, Mode, How);
  } catch (...) {
    Ec = detail::CurrentError(detail::OpenFailureCode(Name));
  }
}

writer::writer(native_file File) { OpenNative(File); }

writer::writer(native_file File, std::error_code& Ec) noexcept {
  FKeep = true;
  detail::OpenAsValue(Ec, [&] { OpenNative(File); });
}

void writer::OpenNative(native_file File) {
  FName = detail::NativeName(File);
  auto Raw = std::unique_ptr<TCachedFileWriter, detail::TWriterDelete>(new TCachedFileWriter);
  Raw->Handle = detail::NativeHandle(File);
  if (!HandleIsFile(Raw->Handle)) {
    Raw->Handle = INVALID_HANDLE_VALUE;
    throw file_error(make_error_code(codes::invalid_handle), kOpening, FName);
  }
  try {
    // Written where it stands, a block at a time by the caller's thread: a
    // handle of the caller's may not be opened for overlapped requests. It
    // may append (the shell's >>) or be a pipe, where the file pointer cannot
    // be stepped back over the part of a failed write that landed, so a
    // retry writes only the rest of the block.
    Raw->PrepareWriter(BlockPages, TCachedFileWriter::AppendWriterCallback, nullptr);
  } catch (...) {
    Raw->Handle = INVALID_HANDLE_VALUE;  // the caller's
    throw detail::CurrentFileError(kOpening, FName, codes::open_failed);
  }
  FBorrowed = true;
  FRaw = std::move(Raw);
  Load();
}

// Whether the writer takes data now. A failed writer opened without
// exceptions does not (its stores go to scratch room); one with exceptions
// raises its failure again. A closed or lent writer, or one without a file,
// is refused.
bool writer::Usable(const char* Action) {
  if (FFailed) {
    if (!FKeep) std::rethrow_exception(FFailure);
    return false;
  }
  if (FLent) {
    Refuse(codes::invalid_handle, Action, "a write_cursor holds the writer");
    return false;
  }
  if (!FRaw || FClosed) {
    Refuse(codes::invalid_handle, Action, "the writer is closed");
    return false;
  }
  return true;
}

// Called in a handler: the failure is kept, and the writer takes no more data.
void writer::Failed() {
  if (!FFailed) {
    FFailed = true;
    FError = detail::CurrentError(codes::write_fault);
    if (!FKeep) FFailure = std::make_exception_ptr(detail::CurrentFileError("write", FName, codes::write_fault));
  }
  FCursor = Scratch();
  FRemaining = 0;
  if (!FKeep) std::rethrow_exception(FFailure);
}

// A call the writer cannot take. With exceptions it is raised and the writer
// goes on as before; without, it is the writer's failure, since the caller
// tests no call and the data meant for the file would be lost unnoticed.
void writer::Refuse(uint32_t Code, const char* Operation, const std::string& Cause) {
  if (!FKeep) throw file_error(make_error_code(Code), Operation, FName, Cause);
  if (!FFailed) {
    FFailed = true;
    FError = make_error_code(Code);
    // What was taken before the refusal still reaches the file at close.
    if (FRaw && !FClosed) Store();
  }
  FCursor = Scratch();
  FRemaining = 0;
}

void writer::PutSlow(const void* Data, size_t Size) {
  if (!Usable("write")) return;
  TCachedFileWriter& Raw = *FRaw;
  Store();
  try {
    auto* From = static_cast<const uint8_t*>(Data);
    while (Size > 0) {
      const size_t Run = std::min(Size, kLongestRun);
      Raw.Write(From, static_cast<int32_t>(Run));
      From += Run;
      Size -= Run;
    }
    // Write leaves room behind a run; the face's rule (room above 0) is kept
    // all the same should it not.
    if (Raw.Remaining <= 0) Raw.Flush();
  } catch (...) {
    Failed();
    return;
  }
  Load();
}

writer::TPlace writer::PutLong(const void* Data, size_t Size) {
  PutSlow(Data, Size);
  return {FCursor, FRemaining};
}

std::span<char> writer::ReserveSlow(size_t Count) {
  if (Count > reserve_limit) {
    Refuse(codes::invalid_parameter, "reserve",
           Format("%d bytes asked for, and a reservation holds at most %d",
                  {static_cast<long long>(Count), static_cast<int32_t>(reserve_limit)}));
    return {reinterpret_cast<char*>(Scratch()), reserve_limit};
  }
  Usable("reserve");  // refused: a writer that takes data has room for Count
  FReserved = Count;
  return {reinterpret_cast<char*>(FCursor), Count};
}

void writer::CommitRefused(size_t Count, size_t Reserved) {
  FReserved = 0;
  // A negative length (snprintf's failure) arrives as a size_t near its top.
  const long long Shown =
      Count > SIZE_MAX / 2 ? -static_cast<long long>(~Count + 1) : static_cast<long long>(Count);
  Refuse(codes::invalid_parameter, "commit",
         Format("%d bytes committed, and only %d were reserved", {Shown, static_cast<long long>(Reserved)}));
}

void writer::NumberRefused() {
  FReserved = 0;
  Refuse(codes::invalid_parameter, "write", "the number's text is longer than the 4096 bytes of a reservation");
}

writer::TPlace writer::CursorNumberRefused(writer* Owner, uint8_t* Cursor, size_t Remaining, bool Holds) {
  if (Holds && !Owner->FFailed) Owner->FCursor = Cursor;
  Owner->NumberRefused();  // with exceptions it raises, and the cursor keeps its place
  if (Holds && !Owner->FFailed) return {Cursor, Remaining};
  return {Scratch(), 1};
}

uint8_t* writer::ScratchRoom() noexcept { return Scratch(); }

void writer::CommitSlow(size_t Count) {
  if (Count > FReserved) return CommitRefused(Count, FReserved);
  FReserved = 0;
  if (!Usable("commit")) {
    FCursor = Scratch();
    FRemaining = 0;
    return;
  }
  // The room reached its limit, or the data area its end.
  FCursor += Count;
  FRemaining = RoomOf(FCursor, FEnd);
  if (FRemaining > 0) return;
  TCachedFileWriter& Raw = *FRaw;
  Store();
  try {
    Raw.Flush();
  } catch (...) {
    Failed();
    return;
  }
  Load();
}

void writer::Load() noexcept {
  FCursor = FRaw->Cursor;
  FEnd = FRaw->Cursor + FRaw->Remaining;
  FRemaining = RoomOf(FCursor, FEnd);
}

void writer::Store() noexcept {
  FRaw->Cursor = FCursor;
  FRaw->Remaining = static_cast<int32_t>(FEnd - FCursor);
}

void writer::close() { Close(false); }
void writer::close(std::error_code& Ec) noexcept { Close(false, Ec); }
void writer::sync_and_close() { Close(true); }
void writer::sync_and_close(std::error_code& Ec) noexcept { Close(true, Ec); }

void writer::Close(bool Durable) {
  if (!FRaw || FClosed) return;
  if (FLent) throw file_error(make_error_code(codes::invalid_handle), "close", FName, "a write_cursor holds the writer");
  FClosed = true;
  TCachedFileWriter& Raw = *FRaw;
  // A failed writer's fields are the library's own from before the failure;
  // Done then writes the held block once more, as TCachedFileWriter does.
  if (!FFailed) Store();
  FCursor = nullptr;
  FRemaining = 0;
  try {
    if (FBorrowed)
      DoneBorrowed(Raw, Durable && !FFailed);
    else
      Raw.Done(Durable && !FFailed);
  } catch (...) {
    if (!FFailed) {
      FFailed = true;
      FFailure = std::make_exception_ptr(detail::CurrentFileError("close", FName, codes::write_fault));
      FError = detail::CurrentError(codes::write_fault);
    }
  }
  if (!FFailed) return;
  if (FFailure) std::rethrow_exception(FFailure);
  throw file_error(FError, "close", FName);
}

void writer::Close(bool Durable, std::error_code& Ec) noexcept {
  Ec.clear();
  if (FLent) {
    Ec = make_error_code(codes::invalid_handle);
    return;
  }
  try {
    Close(Durable);
  } catch (...) {
    Ec = FError ? FError : detail::CurrentError(codes::write_fault);
  }
}

void writer::Finish() noexcept {
  if (!FClosed) {
    // A cursor still alive here is a caller's error; its position is taken
    // as it was handed out.
    FLent = false;
    std::error_code Ec;
    close(Ec);
    if (Ec) detail::KeepUnclosedError(Ec);
  }
  FRaw.reset();
}

writer::TPlace writer::CursorCommit(writer* Owner, uint8_t* Cursor, size_t Count, size_t Reserved, bool Holds) {
  if (Count > Reserved) {
    if (Holds && !Owner->FFailed) Owner->FCursor = Cursor;
    Owner->CommitRefused(Count, Reserved);  // with exceptions it raises, and the cursor keeps its place
    return {Scratch(), 1};
  }
  if (!Holds || Owner->FFailed) {
    // A cursor that never held its writer (failed, closed or lent already
    // when the cursor began), or one whose writer failed since.
    CursorReserve(Owner, 0, Holds);
    return {Scratch(), 1};
  }
  // The room reached its limit, or the data area its end. The lent writer's
  // end of the data area is the cursor's. Its place follows the cursor's at
  // every slow call, so that it always lies in the block the cursor works
  // on, at or before the cursor: a refusal of the lent writer stores that
  // place (and close() writes a prefix of the data given), where a place
  // from before a flush would point into data written already, or into the
  // other block.
  Cursor += Count;
  Owner->FCursor = Cursor;
  const size_t Room = RoomOf(Cursor, Owner->FEnd);
  if (Room > 0) return {Cursor, Room};
  TCachedFileWriter& Raw = *Owner->FRaw;
  Raw.Cursor = Cursor;
  Raw.Remaining = static_cast<int32_t>(Owner->FEnd - Cursor);
  try {
    Raw.Flush();
  } catch (...) {
    Owner->Failed();
    return {Scratch(), 1};
  }
  Owner->FEnd = Raw.Cursor + Raw.Remaining;
  Owner->FCursor = Raw.Cursor;
  return {Raw.Cursor, RoomOf(Raw.Cursor, Owner->FEnd)};
}

writer::TPlace writer::CursorPut(writer* Owner, uint8_t* Cursor, const void* Data, size_t Size, bool Holds) {
  if (!Holds || Owner->FFailed) {
    CursorReserve(Owner, 0, Holds);
    return {Scratch(), 1};
  }
  // The writer takes the piece as its own write would, and lends its place
  // again afterwards.
  Owner->FLent = false;
  Owner->FCursor = Cursor;
  Owner->FRemaining = RoomOf(Cursor, Owner->FEnd);
  try {
    Owner->Put(Data, Size);
  } catch (...) {
    Owner->FLent = true;
    throw;
  }
  Owner->FLent = true;
  const TPlace At{Owner->FCursor, Owner->FRemaining};
  Owner->FRemaining = 0;
  if (Owner->FFailed) return {Scratch(), 1};
  return At;
}

std::span<char> writer::CursorReserve(writer* Owner, size_t Count, bool Holds) {
  if (Count > reserve_limit) return Owner->ReserveSlow(Count);
  // Here the cursor has no room: its writer failed or closed, or it never
  // held the writer.
  if (Owner->FFailed) {
    if (!Owner->FKeep) std::rethrow_exception(Owner->FFailure);
  } else if (!Holds && Owner->FLent) {
    Owner->Refuse(codes::invalid_handle, "write", "another write_cursor holds the writer");
  } else {
    Owner->Usable("write");
  }
  return {reinterpret_cast<char*>(Scratch()), Count};
}


void writer::flush() { Flush(false); }
void writer::sync() { Flush(true); }

void writer::Flush(bool Durable) {
  if (!Usable("flush")) return;
  TCachedFileWriter& Raw = *FRaw;
  Store();
  try {
    WriteHeld(Raw);
    if (Durable) WriteThrough(Raw.Handle);
  } catch (...) {
    Failed();
    return;
  }
  Load();
}

raw_writer writer::raw() {
  if (!FRaw || FClosed || FLent || FBorrowed)
    throw file_error(make_error_code(codes::invalid_handle), "raw", FName,
                     FLent       ? "a write_cursor holds the writer"
                     : FBorrowed ? "the file is the caller's, and the library's writer would close it"
                                 : "the writer is closed");
  if (!FFailed) Store();
  return raw_writer(*this, FRaw.get());
}

raw_writer::~raw_writer() { FOwner->TakeBack(); }

void writer::TakeBack() noexcept {
  if (!HandleIsFile(FRaw->Handle)) {
    // The library's writer was finished through raw(): nothing is left to close.
    FClosed = true;
    FCursor = nullptr;
    FRemaining = 0;
    return;
  }
  if (!FFailed) Load();
}

}  // namespace Brimsels
