#include <Brimsels/stream/Writer.h>
#include <Brimsels/core/OSError.h>

#include <algorithm>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {
namespace {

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

}  // namespace

writer::writer(const file_name& Name, mode Mode) { Open(Name, Mode); }

void writer::Open(const file_name& Name, mode Mode) {
  if (!Name.representable()) detail::RaiseNoNarrowName("create", Name.text());
  auto Raw = std::make_unique<TCachedFileWriter>();
  Raw->Open(Name.text(), Mode == mode::async);  // no Done after a failed Open: it released all
  FRaw = std::move(Raw);
  Load();
}

writer writer::open(const file_name& Name, std::error_code& Ec, mode Mode) noexcept {
  writer W;
  W.FKeep = true;
  Ec.clear();
  if (!Name.representable()) {
    Ec = make_error_code(codes::no_unicode_translation);
    return W;
  }
  TakeOpenFailureCode();  // a code an earlier open left is not this one's
  try {
    W.Open(Name, Mode);
  } catch (...) {
    Ec = detail::CurrentError(detail::OpenFailureCode());
  }
  return W;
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
    Refuse(codes::invalid_handle, Format("Cannot %s, because a write_cursor holds the writer", {Action}));
    return false;
  }
  if (!FRaw || FClosed) {
    Refuse(codes::invalid_handle, Format("Cannot %s, because the writer is closed", {Action}));
    return false;
  }
  return true;
}

// Called in a handler: the failure is kept, and the writer takes no more data.
void writer::Failed() {
  if (!FFailed) {
    FFailed = true;
    FFailure = std::current_exception();
    FError = detail::CurrentError(codes::write_fault);
  }
  FCursor = Scratch();
  FRemaining = 0;
  if (!FKeep) throw;
}

// A call the writer cannot take. With exceptions it is raised and the writer
// goes on as before; without, it is the writer's failure, since the caller
// tests no call and the data meant for the file would be lost unnoticed.
void writer::Refuse(uint32_t Code, const std::string& Message) {
  if (!FKeep) throw EBrimsel(Message);
  if (!FFailed) {
    FFailed = true;
    FError = make_error_code(Code);
  }
  FCursor = Scratch();
  FRemaining = 0;
}

void writer::PutSlow(const void* Data, size_t Size) {
  if (!Usable("write data")) return;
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

std::span<char> writer::ReserveSlow(size_t Count) {
  if (Count > reserve_limit) {
    Refuse(codes::invalid_parameter,
           Format("Cannot reserve %d bytes: a reservation holds at most %d", {static_cast<long long>(Count),
                                                                               static_cast<int32_t>(reserve_limit)}));
    return {reinterpret_cast<char*>(Scratch()), reserve_limit};
  }
  Usable("reserve room");  // refused: a writer that takes data has room for Count
  return {reinterpret_cast<char*>(FCursor), Count};
}

void writer::CommitRefused(size_t Count) {
  Refuse(codes::invalid_parameter,
         Format("Cannot commit %d bytes: a commit moves the cursor by at most %d",
                {static_cast<long long>(Count), static_cast<int32_t>(reserve_limit)}));
}

uint8_t* writer::ScratchRoom() noexcept { return Scratch(); }

void writer::CommitSlow(size_t Count) {
  if (Count > reserve_limit) return CommitRefused(Count);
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

void writer::close() {
  if (!FRaw || FClosed) return;
  if (FLent) throw EBrimsel("Cannot close, because a write_cursor holds the writer");
  FClosed = true;
  TCachedFileWriter& Raw = *FRaw;
  // A failed writer's fields are the library's own from before the failure;
  // Done then writes the held block once more, as TCachedFileWriter does.
  if (!FFailed) Store();
  FCursor = nullptr;
  FRemaining = 0;
  try {
    Raw.Done();
  } catch (...) {
    if (!FFailed) {
      FFailed = true;
      FFailure = std::current_exception();
      FError = detail::CurrentError(codes::write_fault);
    }
  }
  if (!FFailed) return;
  if (FFailure) std::rethrow_exception(FFailure);
  throw EBrimsel(FError.message());
}

void writer::close(std::error_code& Ec) noexcept {
  Ec.clear();
  if (FLent) {
    Ec = make_error_code(codes::invalid_handle);
    return;
  }
  try {
    close();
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

writer::TPlace writer::CursorCommit(writer* Owner, uint8_t* Cursor, size_t Count, bool Holds) {
  if (Count > reserve_limit) {
    Owner->CommitRefused(Count);
    return {Scratch(), 1};
  }
  if (!Holds || Owner->FFailed) {
    // A cursor that never held its writer (failed, closed or lent already
    // when the cursor began), or one whose writer failed since.
    CursorReserve(Owner, 0, Holds);
    return {Scratch(), 1};
  }
  // The room reached its limit, or the data area its end. The lent writer's
  // end of the data area is the cursor's.
  Cursor += Count;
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
  return {Raw.Cursor, RoomOf(Raw.Cursor, Owner->FEnd)};
}

std::span<char> writer::CursorReserve(writer* Owner, size_t Count, bool Holds) {
  if (Count > reserve_limit) return Owner->ReserveSlow(Count);
  // Here the cursor has no room: its writer failed or closed, or it never
  // held the writer.
  if (Owner->FFailed) {
    if (!Owner->FKeep) std::rethrow_exception(Owner->FFailure);
  } else if (!Holds && Owner->FLent) {
    Owner->Refuse(codes::invalid_handle, "Cannot store, because another write_cursor holds the writer");
  } else {
    Owner->Usable("store");
  }
  return {reinterpret_cast<char*>(Scratch()), Count};
}


}  // namespace Brimsels
