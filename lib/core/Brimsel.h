// The buffer under every writer and reader: one page block, a public cursor
// into it, and a flush that moves one whole block to or from the medium,
// synchronously through a callback or asynchronously through a transfer worker
// that double-buffers with the buffer's block.
#pragma once

#include <cstdint>
#include <cstring>

#include <Brimsels/core/BrimselThread.h>
#include <Brimsels/core/PageBlock.h>
#include <Brimsels/platform/rtl/HideValue.h>
#include <Brimsels/platform/rtl/ShortCopy.h>
#include <Brimsels/platform/SysUtils.h>
#include <Brimsels/platform/rtl/Export.h>

namespace Brimsels {

// The library's own failures.
BRIMSELS_DECLARE_EXCEPTION(EBrimsel, Exception);

// Which way a buffer moves its data; the index of KindVerbs and KindNouns.
enum TBrimselKind : uint8_t { bkReader = 0, bkWriter = 1 };

extern BRIMSELS_API const char* const KindVerbs[2];  // "read", "write"
extern BRIMSELS_API const char* const KindNouns[2];  // "reader", "writer"

struct TBrimsel;

// The synchronous transfer: a writer's writes Size bytes from Data and returns
// how many were written; a reader's reads up to Size bytes into Data and
// returns how many were read, fewer only at the end of the data.
using TBrimselCallback = int32_t (*)(TBrimsel* Sender, void* Data, int32_t Size);

// A routine plus the object it is called for; assigned when Code is set.
struct TBrimselEvent {
  void (*Code)(void* Self, TBrimsel* Sender) = nullptr;  // the routine; nullptr: none
  void* Self = nullptr;                                  // passed to Code as its first argument

  bool Assigned() const { return Code != nullptr; }
  // Calls Code for Sender; only when Assigned.
  void operator()(TBrimsel* Sender) const { Code(Self, Sender); }
};

// A writer or a reader over one medium. The caller works on Block through
// Cursor and Remaining and calls Flush when the block is used up; Prepare sets
// it up, Done takes it down.
struct BRIMSELS_API TBrimsel {
  TPageBlock Block;                  // the block the caller works on; owned
  TBrimselThread* Worker = nullptr;  // nullptr: every transfer goes through Callback
  TBrimselKind Kind = bkReader;      // fixed at Prepare
  bool Finishing = false;            // writer: the last block is flushed; reader: the data ends with what is held
  TBrimselCallback Callback = nullptr;  // the synchronous transfer, used when Worker is nullptr
  int32_t FlushCount = 0;            // flushes so far, plus the whole blocks Write passed straight through
  TBrimselEvent OnFlush;             // called after every flush when assigned
  uint8_t* Cursor = nullptr;         // writer: where the next byte goes; reader: the next unread byte
  int32_t Remaining = 0;             // writer: free bytes to the end of the data area (negative: minus the overflow);
                                     // reader: unread bytes from Cursor on

  // Allocates Block (LeadPages lead pages, BufferPages data pages), takes the
  // callback and the worker (nullptr: none) and resets the state; a writer's
  // Cursor is then the start of the data area with Remaining its size. A
  // reader reads its first block here; when that fails, the block is
  // released again and the worker is left to whoever created it.
  void Prepare(TBrimselKind AKind, int32_t LeadPages, int32_t BufferPages,
               TBrimselCallback ACallback, TBrimselThread* AWorker);
  // Prepare for a writer, without lead pages.
  void PrepareWriter(int32_t BufferPages, TBrimselCallback ACallback, TBrimselThread* AWorker);
  // Prepare for a reader, with one lead page for the carried tail.
  void PrepareReader(int32_t BufferPages, TBrimselCallback ACallback, TBrimselThread* AWorker);

  // Writer: passes on the block (the final one when Remaining > 0, which sets
  // Finishing) and carries the overflow to the front of the next block.
  // Reader: carries the unread bytes in front of the next block and reads it
  // behind them; a short read sets Finishing. Either way Cursor and Remaining
  // then describe the new block, and pointers into the old one are stale.
  // Raises the finishing error once Finishing is set.
  void Flush();

  // Appends Size bytes from Data (writer only), flushing as blocks fill up;
  // whole blocks of a long run go straight to the medium.
  void Write(const void* Data, int32_t Size);

  // The writer's final flush, then the worker's completion and release (when
  // owned) and the block's release. A failure of the flush or of the
  // completion is raised after everything has been released.
  void Done();

  // Raise EBrimsel "Cannot <verb> <Count> bytes", and "Cannot <Action>,
  // because <noun> is already finishing".
  [[noreturn]] static void RaiseSizeError(TBrimselKind AKind, int32_t Count);
  [[noreturn]] static void RaiseFinishingError(TBrimselKind AKind, const char* Action);

 private:
  // Checks each invariant between operations (Brimsel.cpp) on its own, so
  // that a broken one names itself, and returns true. Called only as
  // BRIMSELS_CHECK(StateHolds()), so a Release build never calls it.
  bool StateHolds() const;
  void WriterFlush();
  void ReaderFlush();
  // Cursor and Remaining after a write, handed back in two registers.
  struct TWritePlace {
    uint8_t* Cursor;
    int32_t Remaining;
  };
  // Write's slow path; returns the fields' new values (raising, it leaves the
  // fields as the failure found them).
  TWritePlace WriteLong(const void* Data, int32_t Size);
};

// A short run is one copy and two field updates; everything else goes out of
// line. A finished writer needs no test here: its final flush left Remaining
// at 0, so no run fits and the finishing error is raised out of line. The new
// field values come from the values read before the copy: a byte store may
// alias any object, so reading the fields after the copy would load them
// again, one more trip through memory for every call.
//
// Either path writes both fields before anything can read them: the slow path
// stores the values it read, hidden from the optimiser so that it keeps those
// stores, and takes the new values back from WriteLong in registers. So when
// one write follows another, the first one's stores are dead and dropped, and
// the second reads the fields from registers, whichever path the first took.
inline void TBrimsel::Write(const void* Data, int32_t Size) {
  uint8_t* At = Cursor;
  int32_t Room = Remaining;
  if (Size < Room) [[likely]] {
    CopyShortRun(At, static_cast<const uint8_t*>(Data), Size);
    Cursor = At + Size;
    Remaining = Room - Size;
    return;
  }
  HideValue(At);
  HideValue(Room);
  Cursor = At;
  Remaining = Room;
  const TWritePlace Now = WriteLong(Data, Size);
  Cursor = Now.Cursor;
  Remaining = Now.Remaining;
}

}  // namespace Brimsels
