// An owning writer over TCachedFileWriter: opened by its constructor, finished
// by close() or, failing that, by its destructor; bytes go in by write(),
// formatted text in place through reserve() and commit().
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/platform/rtl/ShortCopy.h>

namespace Brimsels {

// The most that reserve() hands out, and that one commit() may move the
// cursor by: the overflow room behind the writer's data area. A store that
// starts anywhere in the data area and is no longer than this lands in that
// room at worst, and the next flush carries it to the front of the next block.
constexpr size_t reserve_limit = 4096;
static_assert(reserve_limit <= static_cast<size_t>(PageSize), "a reservation fits the overflow room");

class write_cursor;

// Writes a file front to back. Between the calls the writer keeps its own
// copy of the cursor, of the end of the data area and of the free room up to
// reserve_limit (the library's fields are brought up to date around every
// call into it). The room is always above 0 while the writer takes data, so a
// reservation needs no test of its own; a commit takes one test, Count
// against the room, which catches a full room and a commit beyond the limit
// alike; and a closed, failed or lent writer is one whose room reads 0,
// sending every call out of line.
//
// Failures: a writer opened by its constructor raises the library's
// exceptions (EBrimsel, EOSError, EOutOfMemory). One opened by open(Name, Ec)
// raises nothing: its first failure is kept (error()), it takes no more data
// (writes, reservations and commits still succeed, into scratch room, so that
// a loop needs no test per step), and close(Ec) reports it, as Go's
// bufio.Writer keeps its error for Flush. Either way, after a failure the
// writer takes no more data and close() gives the first failure.
class writer final {
 public:
  // No file: only destruction, assignment and is_open().
  writer() noexcept = default;
  // Creates (or truncates) the file; raises EBrimsel "Cannot create file:\r<name>"
  // when it cannot, or when a path has no narrow name.
  explicit writer(const file_name& Name, mode Mode = mode::async);
  // The same without exceptions: on failure Ec holds the system's code for
  // the open and the writer has no file.
  static writer open(const file_name& Name, std::error_code& Ec, mode Mode = mode::async) noexcept;

  writer(writer&& Other) noexcept { Take(Other); }
  writer& operator=(writer&& Other) noexcept {
    if (this != &Other) {
      if (FRaw) Finish();
      Take(Other);
    }
    return *this;
  }
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;

  // Finishes a writer that was not closed: writes what is held, completes
  // the write in flight and closes the file, and raises nothing. A destructor
  // must not raise: it runs while an exception unwinds the stack too, where a
  // second one ends the program, and a writer left to its destructor is most
  // often one that an exception is leaving behind. So its failure is kept for
  // take_unclosed_error() of this thread instead; a caller who must know that
  // the file is whole calls close().
  ~writer() {
    if (FRaw) Finish();
  }

  bool is_open() const noexcept { return FRaw != nullptr && !FClosed; }

  void write(std::span<const std::byte> Data) { Put(Data.data(), Data.size()); }
  void write(std::string_view Text) { Put(Text.data(), Text.size()); }

  // Room for Count bytes (at most reserve_limit) at the cursor, to store into
  // and then commit(). The span is valid until the next call on the writer.
  // Beyond the limit: raises EBrimsel "Cannot reserve <n> bytes..." (without
  // exceptions: kept as codes::invalid_parameter, with scratch room given).
  std::span<char> reserve(size_t Count) {
    if (Count <= reserve_limit && FRemaining > 0) [[likely]]
      return {reinterpret_cast<char*>(FCursor), Count};
    return ReserveSlow(Count);
  }
  // Takes the first Count bytes of the room reserved (Count <= the reserved
  // size) into the file. Beyond reserve_limit: refused as reserve() refuses.
  void commit(size_t Count) {
    if (Count >= FRemaining) [[unlikely]]
      return CommitSlow(Count);
    FCursor += Count;
    FRemaining -= Count;
    // Count was below the room: some is left, which spares the next
    // reservation its test.
    if (FRemaining == 0) __builtin_unreachable();
  }
  // The decimal text of an integer, formatted in place.
  template <std::integral T>
  void write_int(T Value) {
    constexpr size_t Longest = std::numeric_limits<T>::digits10 + 2;  // every digit and a sign
    const std::span<char> Room = reserve(Longest);
    commit(static_cast<size_t>(std::to_chars(Room.data(), Room.data() + Longest, Value).ptr - Room.data()));
  }

  // A cursor on the writer's block kept in the caller's locals, for the
  // tightest loops (see write_cursor). The writer takes no calls until it ends.
  write_cursor cursor() noexcept;

  // Writes what is held as the last block, completes every write and closes
  // the file; raises what TCachedFileWriter::Done raises (with the file
  // closed), or the first failure kept before. Closing a closed writer does
  // nothing.
  void close();
  // The same without exceptions: Ec holds the first failure, or is cleared.
  void close(std::error_code& Ec) noexcept;

  // The first failure kept by a writer opened without exceptions; empty
  // while there is none.
  std::error_code error() const noexcept { return FError; }

  // The library's writer, for what the face does not cover. Its Cursor and
  // Remaining are brought up to date only around the face's calls into it.
  TCachedFileWriter& raw() noexcept { return *FRaw; }

 private:
  friend class write_cursor;

  // A position in the block: the cursor and the room (at most
  // reserve_limit; 0: no data taken). Two words, so that the cursor's slow
  // path gets and returns it in registers.
  struct TPlace {
    uint8_t* Cursor;
    size_t Remaining;
  };

  void Put(const void* Data, size_t Size) {
    // Strictly below the room, as TBrimsel::Write: the room stays above 0.
    // The fields are read once, before the copy (whose byte stores could
    // alias them as far as the compiler knows).
    uint8_t* const At = FCursor;
    const size_t Room = FRemaining;
    if (Size < Room) [[likely]] {
      CopyShortRun(At, static_cast<const uint8_t*>(Data), static_cast<int32_t>(Size));
      FCursor = At + Size;
      FRemaining = Room - Size;
      return;
    }
    PutSlow(Data, Size);
  }

  void Take(writer& Other) noexcept {
    FRaw = std::move(Other.FRaw);
    FScratch = std::move(Other.FScratch);
    FFailure = std::move(Other.FFailure);
    FError = Other.FError;
    FCursor = Other.FCursor;
    FRemaining = Other.FRemaining;
    FEnd = Other.FEnd;
    FKeep = Other.FKeep;
    FFailed = Other.FFailed;
    FClosed = Other.FClosed;
    FLent = Other.FLent;
    Other.FRemaining = 0;
  }

  // The out-of-line parts: every call into the library, and every failure.
  void Open(const file_name& Name, mode Mode);
  void PutSlow(const void* Data, size_t Size);
  std::span<char> ReserveSlow(size_t Count);
  void CommitRefused(size_t Count);
  void CommitSlow(size_t Count);
  void Load() noexcept;   // the face's fields from the library's
  void Store() noexcept;  // the library's fields from the face's
  void Finish() noexcept;
  // Helpers of the out-of-line parts (Writer.cpp).
  bool Usable(const char* Action);
  void Failed();
  void Refuse(uint32_t Code, const std::string& Message);
  // A write_cursor's flush and its hand-back, on the cursor's values.
  static TPlace CursorCommit(writer* Owner, uint8_t* Cursor, size_t Count, bool Holds);
  static std::span<char> CursorReserve(writer* Owner, size_t Count, bool Holds);
  // Where a cursor stores when its writer takes no data.
  static uint8_t* ScratchRoom() noexcept;
  void GiveBack(TPlace At) noexcept {
    FLent = false;
    if (!FFailed && !FClosed) {
      FCursor = At.Cursor;
      FRemaining = At.Remaining;
    }
  }

  std::unique_ptr<TCachedFileWriter> FRaw;  // its own allocation: the worker points to it
  std::unique_ptr<char[]> FScratch;         // the room a failed writer stores into
  std::exception_ptr FFailure;              // the first failure; raised again by later calls
  std::error_code FError;                   // the first failure as a code
  uint8_t* FCursor = nullptr;               // where the next byte goes
  size_t FRemaining = 0;                    // room, up to reserve_limit; 0: closed, failed, lent or no file
  uint8_t* FEnd = nullptr;                  // the end of the data area (also while lent)
  bool FKeep = false;                       // opened without exceptions: failures are kept
  bool FFailed = false;                     // a failure was met: no more data is taken
  bool FClosed = false;
  bool FLent = false;                       // a write_cursor holds the position
};

// The writer's cursor in a small object of the caller's, for loops that
// format many short pieces: its cursor and free room live in registers
// (nothing takes the object's address, and the flush gets and returns them as
// values), where the writer's own fields would be reloaded after every store
// through the block. It offers the writer's write, reserve, commit and
// write_int with the same rules, and gives the position back when it ends;
// until then the writer refuses every call (EBrimsel, or codes::invalid_handle
// without exceptions). A cursor of a writer that takes no data (closed,
// failed, or held by another cursor) stores into scratch room and is refused
// at its first commit. It must end before the writer does.
class write_cursor final {
 public:
  explicit write_cursor(writer& Owner) noexcept
      : FOwner(&Owner), FCursor(Owner.FCursor), FRemaining(Owner.FRemaining), FHolds(FRemaining > 0) {
    if (FHolds) {
      Owner.FLent = true;
      Owner.FRemaining = 0;
    } else {
      FCursor = writer::ScratchRoom();
      FRemaining = 1;
    }
  }
  ~write_cursor() {
    if (FHolds) FOwner->GiveBack({FCursor, FRemaining});
  }
  write_cursor(const write_cursor&) = delete;
  write_cursor& operator=(const write_cursor&) = delete;

  void write(std::span<const std::byte> Data) { Put(Data.data(), Data.size()); }
  void write(std::string_view Text) { Put(Text.data(), Text.size()); }

  // The cursor always has room (scratch room when its writer takes no data),
  // so only the limit is tested.
  std::span<char> reserve(size_t Count) {
    if (Count <= reserve_limit) [[likely]]
      return {reinterpret_cast<char*>(FCursor), Count};
    return writer::CursorReserve(FOwner, Count, FHolds);
  }
  void commit(size_t Count) {
    if (Count >= FRemaining) [[unlikely]]
      return Commit(Count);
    FCursor += Count;
    FRemaining -= Count;
    // Count was below the room: some is left, which spares the next
    // reservation its test.
    if (FRemaining == 0) __builtin_unreachable();
  }
  template <std::integral T>
  void write_int(T Value) {
    constexpr size_t Longest = std::numeric_limits<T>::digits10 + 2;
    const std::span<char> Room = reserve(Longest);
    commit(static_cast<size_t>(std::to_chars(Room.data(), Room.data() + Longest, Value).ptr - Room.data()));
  }

 private:
  void Put(const void* Data, size_t Size) {
    // A piece as long as the overflow room or longer goes in by parts.
    while (Size > reserve_limit) {
      const std::span<char> Room = reserve(reserve_limit);
      std::memcpy(Room.data(), Data, reserve_limit);
      commit(reserve_limit);
      Data = static_cast<const uint8_t*>(Data) + reserve_limit;
      Size -= reserve_limit;
    }
    const std::span<char> Room = reserve(Size);
    CopyShortRun(reinterpret_cast<uint8_t*>(Room.data()), static_cast<const uint8_t*>(Data),
                 static_cast<int32_t>(Size));
    commit(Size);
  }
  void Commit(size_t Count) {
    const writer::TPlace At = writer::CursorCommit(FOwner, FCursor, Count, FHolds);
    FCursor = At.Cursor;
    FRemaining = At.Remaining;
  }

  writer* FOwner;
  uint8_t* FCursor;
  size_t FRemaining;  // room, above 0 always: up to reserve_limit in the block, or 1 in scratch room
  bool FHolds;        // the writer was lent to this cursor (it had room when the cursor began)
};

inline write_cursor writer::cursor() noexcept { return write_cursor(*this); }

}  // namespace Brimsels
