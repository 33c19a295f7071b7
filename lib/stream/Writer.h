// An owning writer over TCachedFileWriter: opened by its constructor, finished
// by close() or, failing that, by its destructor; bytes go in by write(),
// formatted text in place through reserve() and commit().
//
// The header declares nothing of the Win32 names: the library's writer is
// only named here, and the writer keeps in its own fields what its inline
// paths need, so that a user's macros (ERROR_SUCCESS, HANDLE, TRUE, ...) and
// <windows.h> stay apart from it.
#pragma once

#include <Brimsels/stream/Cxx20.h>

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

#include <Brimsels/stream/Error.h>
#include <Brimsels/stream/FileError.h>
#include <Brimsels/stream/FileName.h>
#include <Brimsels/stream/NativeFile.h>
#include <Brimsels/platform/rtl/HideValue.h>
#include <Brimsels/platform/rtl/ShortCopy.h>
#include <Brimsels/platform/rtl/Unreachable.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The most that reserve() hands out, and that one commit() may move the
// cursor by: the overflow room behind the writer's data area. A store that
// starts anywhere in the data area and is no longer than this lands in that
// room at worst, and the next flush carries it to the front of the next block.
constexpr size_t reserve_limit = 4096;

struct TCachedFileWriter;
class write_cursor;
class writer;

namespace detail {
// A floating-point number formatted in place by std::to_chars in one
// reservation of Sink (a writer or a write_cursor); a text that does not fit
// is refused by the sink as an over-long reservation is.
template <class TSink, std::floating_point T, class... TFormat>
void WriteFloat(TSink& Sink, T Value, TFormat... Format);
// Frees the library's writer (out of line, where its type is whole).
struct BRIMSELS_API TWriterDelete {
  void operator()(TCachedFileWriter* Raw) const noexcept;
};
// The decimal text of an integer (not of a bool) in one reservation of Sink.
template <class TSink, std::integral T>
[[gnu::always_inline]] inline void WriteInt(TSink& Sink, T Value) {
  static_assert(!std::same_as<T, bool>,
                "write_int takes a number, and a bool is none: write it as text (B ? \"true\" : \"false\") "
                "or as a number (write_int(int{B}))");
  constexpr size_t Longest = std::numeric_limits<T>::digits10 + 2;  // every digit and a sign
  const std::span<char> Room = Sink.reserve(Longest);
  Sink.commit(static_cast<size_t>(std::to_chars(Room.data(), Room.data() + Longest, Value).ptr - Room.data()));
}
}  // namespace detail

// The library's writer lent out by writer::raw(), for what the face does not
// cover: while it lives the library's fields are the face's own (handed over
// when it begins, taken back when it ends), so its writes and the face's
// keep their order. Its members need <Brimsels/core/CachedFileWriter.h>.
class BRIMSELS_API raw_writer final {
 public:
  TCachedFileWriter& operator*() const noexcept { return *FRaw; }
  TCachedFileWriter* operator->() const noexcept { return FRaw; }
  ~raw_writer();
  raw_writer(const raw_writer&) = delete;
  raw_writer& operator=(const raw_writer&) = delete;

 private:
  friend class writer;
  raw_writer(writer& Owner, TCachedFileWriter* Raw) noexcept : FOwner(&Owner), FRaw(Raw) {}
  writer* FOwner;
  TCachedFileWriter* FRaw;
};

// Writes a file front to back. Between the calls the writer keeps its own
// copy of the cursor, of the end of the data area and of the free room up to
// reserve_limit (the library's fields are brought up to date around every
// call into it). The room is always above 0 while the writer takes data, so a
// reservation needs no test of its own; a commit takes one test, Count
// against the room, which catches a full room and a commit beyond the limit
// alike; and a closed, failed or lent writer is one whose room reads 0,
// sending every call out of line.
//
// Failures: a writer opened by its constructor raises file_error, naming the
// operation, the file and the cause. One opened with a std::error_code
// raises nothing: its first failure is kept (error()), it takes no more data
// (writes, reservations and commits still succeed, into scratch room, so that
// a loop needs no test per step), and close(Ec) reports it, as Go's
// bufio.Writer keeps its error for Flush. Either way, after a failure the
// writer takes no more data and close() gives the first failure.
class BRIMSELS_API writer final {
 public:
  // No file: only destruction, assignment and is_open().
  writer() noexcept = default;
  // Creates the file, or empties it, or with open_mode::append keeps it and
  // writes behind its end; raises file_error ("open for writing") when it
  // cannot, when a narrow name is no text, or when the name holds a NUL
  // byte (std::errc::invalid_argument). An open that fails leaves an
  // existing file as it was.
  explicit writer(const file_name& Name, mode Mode = mode::async, open_mode Open = open_mode::truncate);
  writer(const file_name& Name, open_mode Open) : writer(Name, mode::async, Open) {}
  // The same without exceptions: on failure Ec holds the system's code for
  // the open and the writer has no file.
  writer(const file_name& Name, std::error_code& Ec, mode Mode = mode::async,
         open_mode Open = open_mode::truncate) noexcept;
  // A file the caller has open (standard_output, standard_error, or a
  // descriptor or handle of its own), written at its position with a
  // synchronous write per block. The writer never closes it; close() writes
  // what is held and lets it go.
  explicit writer(native_file File);
  writer(native_file File, std::error_code& Ec) noexcept;

  // Opens this writer as the constructors above open one; a file it had
  // open is finished first, as by its destructor.
  void open(const file_name& Name, mode Mode = mode::async, open_mode Open = open_mode::truncate) {
    *this = writer(Name, Mode, Open);
  }
  void open(const file_name& Name, open_mode Open) { *this = writer(Name, mode::async, Open); }
  void open(const file_name& Name, std::error_code& Ec, mode Mode = mode::async,
            open_mode Open = open_mode::truncate) noexcept {
    *this = writer(Name, Ec, Mode, Open);
  }
  void open(native_file File) { *this = writer(File); }
  void open(native_file File, std::error_code& Ec) noexcept { *this = writer(File, Ec); }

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
  // One character (a char only: an int is no character).
  template <std::same_as<char> TChar>
  void write(TChar Char) {
    Put(&Char, 1);
  }
  // Text and a line feed behind it.
  void write_line(std::string_view Text) {
    Put(Text.data(), Text.size());
    Put("\n", 1);
  }

  // Room for Count bytes (at most reserve_limit) at the cursor, to store into
  // and then commit(). The span is valid until the next call on the writer;
  // the byte just behind it may be written too (snprintf's terminating NUL)
  // and is not part of the file. Beyond the limit: raises file_error
  // (without exceptions: kept as codes::invalid_parameter, with scratch room
  // given).
  std::span<char> reserve(size_t Count) {
    if (Count <= reserve_limit && FRemaining > 0) [[likely]] {
      FReserved = Count;
      return {reinterpret_cast<char*>(FCursor), Count};
    }
    return ReserveSlow(Count);
  }
  // Takes the first Count bytes of the room of the last reserve() into the
  // file, and ends that reservation. A Count beyond it (snprintf's length of
  // a text it had to cut, or -1 as a size_t) is refused and stores nothing:
  // file_error, or without exceptions codes::invalid_parameter kept.
  void commit(size_t Count) {
    if (Count > FReserved || Count >= FRemaining) [[unlikely]]
      return CommitSlow(Count);
    FCursor += Count;
    FRemaining -= Count;
    FReserved = 0;
    // Count was below the room: some is left, which spares the next
    // reservation its test.
    if (FRemaining == 0) Brimsels::Unreachable();
  }
  // The decimal text of an integer, formatted in place.
  // A bool is refused at compile time: write it as the text or the number
  // you mean.
  template <std::integral T>
  void write_int(T Value) {
    detail::WriteInt(*this, Value);
  }

  // A floating-point number formatted in place by std::to_chars: by default
  // the shortest text that reads back as the same value; with a format (and
  // a precision) as std::to_chars gives it. A text longer than reserve_limit
  // (fixed notation of a huge value at a great precision) is refused as an
  // over-long reservation is.
  template <std::floating_point T>
  void write_float(T Value) {
    detail::WriteFloat(*this, Value);
  }
  template <std::floating_point T>
  void write_float(T Value, std::chars_format Format, int Precision = 6) {
    detail::WriteFloat(*this, Value, Format, Precision);
  }

  // A cursor on the writer's block kept in the caller's locals, for the
  // tightest loops (see write_cursor). The writer takes no calls until it ends.
  write_cursor cursor() noexcept;

  // Writes what is held as the last block, completes every write and closes
  // the file; raises as file_error what TCachedFileWriter::Done raises (with the file
  // closed), or the first failure kept before. Closing a closed writer does
  // nothing.
  void close();
  // The same without exceptions: Ec holds the first failure, or is cleared.
  void close(std::error_code& Ec) noexcept;
  // close(), with the file made durable before it is closed. What survives a
  // crash of the system once the call returns: every byte written, the
  // file's size, and its name (the file is found where it was opened). On
  // Linux the data and the size go to the device with fdatasync, and the name
  // of a file this writer created with an fsync of the directory that holds
  // it (an existing file's name is on the device already); on Windows
  // FlushFileBuffers writes the data and the file's metadata, and there is no
  // step for its directory to take. A rename of the file afterwards, or a
  // directory above that is itself new, is the caller's to sync.
  void sync_and_close();
  void sync_and_close(std::error_code& Ec) noexcept;

  // Hands every byte written so far to the system, and goes on writing: the
  // block held so far is written out (after the write in flight, in async
  // mode), and the next bytes start a new block. A reader of the file (or of
  // the pipe) then sees them; a crash of the program loses none of them.
  // Raises as write() does (without exceptions: the failure is kept).
  void flush();
  // flush(), and the file's data written through to the device (fdatasync,
  // FlushFileBuffers), so that it survives a crash of the system too. On a
  // pipe, a console or a device it is flush().
  void sync();

  // The first failure kept by a writer opened without exceptions; empty
  // while there is none.
  std::error_code error() const noexcept { return FError; }

  // The library's writer, for what the face does not cover, lent while the
  // object returned lives (see raw_writer); the face takes no calls then.
  // A writer without a file, closed or held by a write_cursor raises
  // file_error codes::invalid_handle (and so does the call with exceptions
  // off, as a writer opened without them keeps no failure here). A raw
  // Flush() of a block that is not full writes it as the last one: later
  // writes then fail, and close() still closes the file with its data.
  [[nodiscard]] raw_writer raw();

 private:
  friend class write_cursor;
  friend class raw_writer;
  template <class TSink, std::floating_point T, class... TFormat>
  friend void detail::WriteFloat(TSink& Sink, T Value, TFormat... Format);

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
    // alias them as far as the compiler knows). As there, the slow path
    // stores the fields itself first (values hidden from the optimiser, so
    // that it keeps those stores) and takes their new values back in
    // registers: then a put's stores are dead when another put follows, and
    // the next put reads the fields from registers.
    uint8_t* At = FCursor;
    size_t Room = FRemaining;
    if (Size < Room) [[likely]] {
      CopyShortRun(At, static_cast<const uint8_t*>(Data), static_cast<int32_t>(Size));
      FCursor = At + Size;
      FRemaining = Room - Size;
      return;
    }
    HideValue(At);
    HideValue(Room);
    FCursor = At;
    FRemaining = Room;
    const TPlace Now = PutLong(Data, Size);
    FCursor = Now.Cursor;
    FRemaining = Now.Remaining;
  }

  void Take(writer& Other) noexcept {
    FRaw = std::move(Other.FRaw);
    FScratch = std::move(Other.FScratch);
    FFailure = std::move(Other.FFailure);
    FError = Other.FError;
    FCursor = Other.FCursor;
    FRemaining = Other.FRemaining;
    FReserved = Other.FReserved;
    FEnd = Other.FEnd;
    FName = std::move(Other.FName);
    FKeep = Other.FKeep;
    FFailed = Other.FFailed;
    FClosed = Other.FClosed;
    FLent = Other.FLent;
    FBorrowed = Other.FBorrowed;
    Other.FRemaining = 0;
  }

  // The out-of-line parts: every call into the library, and every failure.
  void Open(const file_name& Name, mode Mode, open_mode How);
  void OpenKept(const file_name& Name, std::error_code& Ec, mode Mode, open_mode How) noexcept;
  void OpenNative(native_file File);
  void Flush(bool Durable);
  void TakeBack() noexcept;  // the end of a raw_writer
  void Close(bool Durable);
  void Close(bool Durable, std::error_code& Ec) noexcept;
  void PutSlow(const void* Data, size_t Size);
  // PutSlow, then the face's cursor and room as it left them.
  TPlace PutLong(const void* Data, size_t Size);
  std::span<char> ReserveSlow(size_t Count);
  void CommitRefused(size_t Count, size_t Reserved);
  // A number whose text does not fit the overflow room.
  void NumberRefused();
  void CommitSlow(size_t Count);
  void Load() noexcept;   // the face's fields from the library's
  void Store() noexcept;  // the library's fields from the face's
  void Finish() noexcept;
  // Helpers of the out-of-line parts (Writer.cpp).
  bool Usable(const char* Action);
  void Failed();
  void Refuse(uint32_t Code, const char* Operation, const std::string& Cause);
  // A write_cursor's flush, its long pieces and its hand-back, on the
  // cursor's values.
  static TPlace CursorCommit(writer* Owner, uint8_t* Cursor, size_t Count, size_t Reserved, bool Holds);
  static TPlace CursorPut(writer* Owner, uint8_t* Cursor, const void* Data, size_t Size, bool Holds);
  static std::span<char> CursorReserve(writer* Owner, size_t Count, bool Holds);
  static TPlace CursorNumberRefused(writer* Owner, uint8_t* Cursor, size_t Remaining, bool Holds);
  // Where a cursor stores when its writer takes no data.
  static uint8_t* ScratchRoom() noexcept;
  void GiveBack(TPlace At) noexcept {
    FLent = false;
    if (!FFailed && !FClosed) {
      FCursor = At.Cursor;
      FRemaining = At.Remaining;
    }
  }

  std::unique_ptr<TCachedFileWriter, detail::TWriterDelete> FRaw;  // its own allocation: the worker points to it
  std::unique_ptr<char[]> FScratch;         // the room a failed writer stores into
  std::exception_ptr FFailure;              // the first failure; raised again by later calls
  std::error_code FError;                   // the first failure as a code
  uint8_t* FCursor = nullptr;               // where the next byte goes
  size_t FRemaining = 0;                    // room, up to reserve_limit; 0: closed, failed, lent or no file
  size_t FReserved = 0;                     // the size of the last reservation not yet committed
  std::string FName;                        // the file's name, for the messages of failures
  uint8_t* FEnd = nullptr;                  // the end of the data area (also while lent)
  bool FKeep = false;                       // opened without exceptions: failures are kept
  bool FFailed = false;                     // a failure was met: no more data is taken
  bool FClosed = false;
  bool FLent = false;                       // a write_cursor holds the position
  bool FBorrowed = false;                   // the caller's file: never closed here
};

// The writer's cursor in a small object of the caller's, for loops that
// format many short pieces: its cursor and free room live in registers
// (nothing takes the object's address, and the flush gets and returns them as
// values), where the writer's own fields would be reloaded after every store
// through the block. It offers the writer's write, reserve, commit and
// write_int (and the rest of the writer's ways to write) with the same rules, and gives the position back when it ends;
// until then the writer refuses every call (file_error, or codes::invalid_handle
// without exceptions). A cursor of a writer that takes no data (closed,
// failed, or held by another cursor) stores into scratch room and is refused
// at its first commit. It must end before the writer does.
class BRIMSELS_API write_cursor final {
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
  template <std::same_as<char> TChar>
  void write(TChar Char) {
    Put(&Char, 1);
  }
  void write_line(std::string_view Text) {
    Put(Text.data(), Text.size());
    Put("\n", 1);
  }
  template <std::floating_point T>
  void write_float(T Value) {
    detail::WriteFloat(*this, Value);
  }
  template <std::floating_point T>
  void write_float(T Value, std::chars_format Format, int Precision = 6) {
    detail::WriteFloat(*this, Value, Format, Precision);
  }

  // The cursor always has room (scratch room when its writer takes no data),
  // so only the limit is tested.
  std::span<char> reserve(size_t Count) {
    if (Count <= reserve_limit) [[likely]] {
      FReserved = Count;
      return {reinterpret_cast<char*>(FCursor), Count};
    }
    return writer::CursorReserve(FOwner, Count, FHolds);
  }
  void commit(size_t Count) {
    if (Count > FReserved || Count >= FRemaining) [[unlikely]]
      return Commit(Count);
    FCursor += Count;
    FRemaining -= Count;
    FReserved = 0;
    // Count was below the room: some is left, which spares the next
    // reservation its test.
    if (FRemaining == 0) Brimsels::Unreachable();
  }
  template <std::integral T>
  void write_int(T Value) {
    detail::WriteInt(*this, Value);
  }

 private:
  template <class TSink, std::floating_point T, class... TFormat>
  friend void detail::WriteFloat(TSink& Sink, T Value, TFormat... Format);
  // As the writer's own: a piece below the room is one copy and two updates
  // of locals; the rest (a full room, a long piece, a cursor without a
  // writer) goes out of line.
  void Put(const void* Data, size_t Size) {
    uint8_t* const At = FCursor;
    const size_t Room = FRemaining;
    if (Size < Room) [[likely]] {
      CopyShortRun(At, static_cast<const uint8_t*>(Data), static_cast<int32_t>(Size));
      FCursor = At + Size;
      FRemaining = Room - Size;
      return;
    }
    const writer::TPlace Now = writer::CursorPut(FOwner, FCursor, Data, Size, FHolds);
    FCursor = Now.Cursor;
    FRemaining = Now.Remaining;
  }
  void NumberRefused() {
    const writer::TPlace At = writer::CursorNumberRefused(FOwner, FCursor, FRemaining, FHolds);
    FCursor = At.Cursor;
    FRemaining = At.Remaining;
    FReserved = 0;
  }
  void Commit(size_t Count) {
    const writer::TPlace At = writer::CursorCommit(FOwner, FCursor, Count, FReserved, FHolds);
    FCursor = At.Cursor;
    FRemaining = At.Remaining;
    FReserved = 0;
  }

  writer* FOwner;
  uint8_t* FCursor;
  size_t FRemaining;  // room, above 0 always: up to reserve_limit in the block, or 1 in scratch room
  size_t FReserved = 0;  // the size of the last reservation not yet committed
  bool FHolds;        // the writer was lent to this cursor (it had room when the cursor began)
};

inline write_cursor writer::cursor() noexcept { return write_cursor(*this); }

namespace detail {
template <class TSink, std::floating_point T, class... TFormat>
void WriteFloat(TSink& Sink, T Value, TFormat... Format) {
  const std::span<char> Room = Sink.reserve(reserve_limit);
  const std::to_chars_result R = std::to_chars(Room.data(), Room.data() + Room.size(), Value, Format...);
  if (R.ec != std::errc{}) [[unlikely]]
    return Sink.NumberRefused();
  Sink.commit(static_cast<size_t>(R.ptr - Room.data()));
}
}  // namespace detail

}  // namespace Brimsels
