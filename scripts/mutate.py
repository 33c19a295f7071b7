#!/usr/bin/env python3
"""Plants realistic faults one at a time and reports which the suites let through.

Each fault is a unique piece of code (searched across lib/, platform/ and apps/,
optionally narrowed by a path hint) and what it becomes. For each one the script
puts it into a copy of the tree, rebuilds the test programs that cover the file,
runs them, and puts the code back. A fault whose piece is not found is "stale"
(the code moved on: the fault needs a new piece), one found more than once is
"ambiguous"; neither counts as caught. Faults in code that only Windows builds
run against the Windows suites under wine; a fault in shared code runs against
the Linux suites (and the Windows ones too when its entry says so).

The work happens in clones of the committed tree (in /tmp by default), at most
two faults at once, pinned to CPUs 0-10. A full run takes a while; it is not part
of CI.

  scripts/mutate.py                 # every fault
  scripts/mutate.py --check         # only locate the pieces (stale/ambiguous)
  scripts/mutate.py --only lib-07,win-03
  scripts/mutate.py --list
  scripts/mutate.py --no-e2e        # leave out the second stage (end-to-end runs)

A fault that the quick suites let through is tried once more against the
end-to-end runs of the programs it reaches; the report says which stage caught
it. The report goes to stdout and to build/mutate-report.md of the source tree.

A fault of the build itself is a piece of a CMakeLists.txt or a .cmake file
(its hint names one); its suites are ctest runs ("ctest:REGEX", after a build
of everything), such as the tests of a project that takes the tree in. A fault
whose platforms include "tsan" runs, too, against the ThreadSanitizer build
(preset tsan, when the tree has one) of its test programs, narrowed to the
threaded tests (its test preset's filter, or --tsan-filter); a report of the
sanitizer fails the run. A fault whose platforms include "asan" runs likewise
against the ASan + UBSan build (preset asan).
"""

import argparse
import fcntl
import json
import os
import queue
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional

ROOT = Path(__file__).resolve().parent.parent
SEARCHED = ("lib", "platform", "apps")
# The build's own files, searched for a fault whose hint names one.
BUILD_SEARCHED = ("", "lib", "platform", "apps", "cmake", "examples")
BUILD_SUFFIXES = ("CMakeLists.txt", ".cmake")
# The threaded tests, as the ThreadSanitizer run narrows each program to them.
TSAN_FILTER = "*HandOff*:*ThreadEnd*:*Fork*:*Exit*:*IoThread*:*Thread*:*Uring*"
CPUS = set(range(0, 11))
# The build preset (and folder) of each platform.
PRESETS = {"linux": "release", "win32": "win32", "tsan": "tsan", "asan": "asan"}


@dataclass
class Fault:
    id: str
    what: str           # the fault, in words
    find: str           # the code as it stands (must occur exactly once)
    replace: str        # the code with the fault
    hint: str = ""      # path fragments ("a|b": either) that narrow the search
    platforms: tuple = ("linux",)
    suites: Optional[List[str]] = None  # None: chosen by the file's folder
    # filled in by the run
    path: str = ""
    status: str = ""
    detail: str = ""


# The test programs that cover each folder, the likeliest to catch first.
# Windows-only folders run the Windows build's programs. "a|b" names one
# program by either of its names (the first that the build has is run), and a
# folder's entry may name the folder as it was or as it is now, so the list
# survives the tree's moves.
CORE = "brimsels_lib_tests|brimsels_core_tests"
FACE = "brimsels_modern_tests|brimsels_stream_tests"
LINUX_SUITES = [
    ("lib/Modern", [FACE, CORE]),
    ("lib/stream/", [FACE, CORE]),
    ("lib/", [CORE, FACE, "brimsels_common_tests", "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("platform/linux/", ["brimsels_platform_tests", CORE, "brimsels_platform_rtl_tests", FACE]),
    ("platform/rtl/", ["brimsels_platform_rtl_tests", "brimsels_platform_tests", CORE, "brimsels_pourtimer_tests",
                       "brimsels_gulptimer_tests", "brimsels_common_tests"]),
    ("platform/", ["brimsels_platform_tests", CORE]),
    ("apps/common/", ["brimsels_common_tests", "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("apps/pourtimer/", ["brimsels_pourtimer_tests"]),
    ("apps/gulptimer/", ["brimsels_gulptimer_tests"]),
]
WIN32_SUITES = [
    ("lib/Modern", [FACE, CORE]),
    ("lib/stream/", [FACE, CORE]),
    ("lib/", [CORE, FACE, "brimsels_common_tests", "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("platform/win32/", ["brimsels_platform_tests", "brimsels_platform_rtl_tests", CORE, FACE,
                         "brimsels_common_tests", "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("platform/", ["brimsels_platform_rtl_tests", "brimsels_platform_tests", CORE, "brimsels_common_tests",
                   "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("apps/common/", ["brimsels_common_tests", "brimsels_pourtimer_tests", "brimsels_gulptimer_tests"]),
    ("apps/pourtimer/", ["brimsels_pourtimer_tests"]),
    ("apps/gulptimer/", ["brimsels_gulptimer_tests"]),
]
E2E_SUITES = [
    ("apps/pourtimer/", ["brimsels_pourtimer_e2e_tests"]),
    ("apps/gulptimer/", ["brimsels_gulptimer_e2e_tests"]),
    ("", ["brimsels_gulptimer_e2e_tests", "brimsels_pourtimer_e2e_tests"]),
]


def F(id, what, find, replace, hint="", platforms=("linux",), suites=None):
    return Fault(id, what, find, replace, hint, tuple(platforms), suites)


BOTH = ("linux", "win32")
WIN = ("win32",)
TSAN = ("linux", "tsan")
ASAN = ("linux", "asan")

FAULTS = [
    # --- the buffer engine
    F("lib-01", "a reader's count compared as signed: a negative count passes",
      "if (static_cast<uint32_t>(Count) > static_cast<uint32_t>(Block.Size))\n      RaiseSizeError(bkReader, Block.Size);",
      "if (Count > Block.Size)\n      RaiseSizeError(bkReader, Block.Size);", "Brimsel.cpp"),
    F("lib-02", "a writer's exactly full block taken for the last one",
      "const bool Final = Remaining > 0;", "const bool Final = Remaining >= 0;", "Brimsel.cpp"),
    F("lib-03", "an empty last block written all the same",
      "    if (Block.Used == 0) return;\n", "", "Brimsel.cpp"),
    F("lib-04", "the previous write not waited for before its block comes back",
      "    if (Worker->Pending != 0) Worker->Wait();\n    BRIMSELS_CHECK(Worker->Pending == 0);\n    SwapPageBlocks(Block, Worker->Block);\n    // The overflow",
      "    BRIMSELS_CHECK(Worker->Pending == 0);\n    SwapPageBlocks(Block, Worker->Block);\n    // The overflow", "Brimsel.cpp"),
    F("lib-05", "a short synchronous write not checked",
      "if (Callback(this, Block.Data, Block.Used) != Block.Used) RaiseSizeError(bkWriter, Block.Used);",
      "Callback(this, Block.Data, Block.Used);", "Brimsel.cpp"),
    F("lib-06", "the overflow carried one byte short",
      "if (Remaining < 0) CarryOverflow(Block, Worker->Block, -Remaining);",
      "if (Remaining < 0) CarryOverflow(Block, Worker->Block, -Remaining - 1);", "Brimsel.cpp"),
    F("lib-07", "a short asynchronous read not taken for the end",
      "if (Worker->Wait() != Worker->Block.Size) Finishing = true;", "Worker->Wait();", "Brimsel.cpp"),
    F("lib-08", "a one-byte unread tail not carried (worker)",
      "if (Remaining > 0) CarryTail(Block, Worker->Block, Remaining);",
      "if (Remaining > 1) CarryTail(Block, Worker->Block, Remaining);", "Brimsel.cpp"),
    F("lib-09", "Done flushes a finished writer again",
      "if (Kind == bkWriter && !Finishing) Failure.Run([this] { Flush(); });",
      "if (Kind == bkWriter) Failure.Run([this] { Flush(); });", "Brimsel.cpp"),
    F("lib-10", "Done drops the completion of the last transfer",
      "    Failure.Run([this] { Worker->Complete(); });\n", "", "Brimsel.cpp"),
    F("lib-11", "Done does not release the buffer's block",
      "  FreePageBlock(Block);\n  Failure.Raise();\n}", "  Failure.Raise();\n}", "Brimsel.cpp"),
    F("lib-12", "a failed first read keeps its block",
      "    FreePageBlock(Block);\n    throw;\n  }\n}", "    throw;\n  }\n}", "Brimsel.cpp"),
    F("lib-13", "the size error names the other direction",
      "{KindVerbs[AKind], Count}", "{KindVerbs[1 - AKind], Count}", "Brimsel.cpp"),
    # --- Write
    F("lib-14", "cursor stores past the end not flushed before a long run",
      "  if (Remaining < 0) Flush();\n\n  auto* From", "\n  auto* From", "BrimselWrite.cpp"),
    F("lib-15", "a run that fills the block exactly is not flushed",
      "    if (Remaining == 0) Flush();\n    BRIMSELS_CHECK", "    BRIMSELS_CHECK", "BrimselWrite.cpp"),
    F("lib-16", "the first, empty block of a writer skipped",
      "if (Cursor != Block.Data || FlushCount == 0) {", "if (Cursor != Block.Data) {", "BrimselWrite.cpp"),
    F("lib-17", "a short direct transfer of whole blocks not checked",
      "    if (Moved != Bytes) RaiseSizeError(bkWriter, Bytes);\n", "", "BrimselWrite.cpp"),
    F("lib-18", "the whole blocks passed straight through counted as one flush",
      "FlushCount += Blocks;", "FlushCount += 1;", "BrimselWrite.cpp"),
    # --- the worker base
    F("lib-19", "a short write of the worker not raised",
      "    if (Count != Pending) TBrimsel::RaiseSizeError(bkWriter, Pending);\n", "", "BrimselThread.cpp"),
    F("lib-20", "the worker's read count compared as signed",
      "if (static_cast<uint32_t>(Count) > static_cast<uint32_t>(Pending))",
      "if (Count > Pending)", "BrimselThread.cpp"),
    F("lib-21", "an empty write accepted by the worker",
      "void TBrimselThread::StartWrite(void*, int32_t Size) {\n  Pending = Size;\n  if (Size <= 0)",
      "void TBrimselThread::StartWrite(void*, int32_t Size) {\n  Pending = Size;\n  if (Size < 0)", "BrimselThread.cpp"),
    F("lib-22", "a read asked for the used part of the block, not all of it",
      "StartRead(Block.Data, Block.Size);", "StartRead(Block.Data, Block.Used);", "BrimselThread.cpp"),
    # --- page blocks
    F("lib-23", "an aligned allocation gets no lead",
      "Lead += PageSize - Misalignment;", "Lead += (PageSize - Misalignment) % PageSize;", "PageBlock.cpp"),
    F("lib-24", "a grown lead loses the data read into the other block",
      "  if (&Dest != &Src) std::memcpy(Grown.Data, Dest.Data, static_cast<size_t>(Dest.Used));\n", "",
      "PageBlock.cpp"),
    F("lib-25", "a grown lead rounded down",
      "AllocPageBlock((Count + PageSize - 1) / PageSize, Src.Size / PageSize, Grown);",
      "AllocPageBlock(Count / PageSize, Src.Size / PageSize, Grown);", "PageBlock.cpp"),
    F("lib-26", "a released block not marked released",
      "static_cast<size_t>(Block.Tail));\n  Block.Origin = nullptr;", "static_cast<size_t>(Block.Tail));",
      "PageBlock.cpp"),
    # --- the file worker
    F("lib-27", "a refused start taken for one in flight",
      "Refusal = Code == ERROR_IO_PENDING ? ERROR_SUCCESS : Code;", "Refusal = ERROR_SUCCESS;",
      "WinFileBufferFThread.cpp", WIN),
    F("lib-28", "the worker's position loses its high half",
      "return (static_cast<uint64_t>(Ov.OffsetHigh) << 32) | Ov.Offset;", "return Ov.Offset;",
      "WinFileBufferFThread.cpp"),
    F("lib-29", "the worker's high position never stored",
      "Ov.OffsetHigh = static_cast<DWORD>(Position >> 32);", "Ov.OffsetHigh = 0;", "WinFileBufferFThread.cpp"),
    F("lib-30", "the worker's event not closed",
      "  // The request is over: nothing waits on the event any more.\n  CloseHandle(Overlapped.hEvent);",
      "  // The request is over: nothing waits on the event any more.\n", "WinFileBufferFThread.cpp", BOTH),
    F("lib-31", "a short staged piece of a write not raised",
      "    if (GetResult() != B) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);\n", "", "WinFileBufferFThread.cpp"),
    F("lib-32", "the last staged read piece may be short",
      "  if (GetResult() != B) PieceError();\n  std::memmove(Dst", "  if (GetResult() < Left) PieceError();\n  std::memmove(Dst",
      "WinFileBufferFThread.cpp"),
    F("lib-33", "a short overlapped write raised with the wrong class",
      "  if (Count != Pending) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);\n", "", "WinFileBufferFThread.cpp", WIN),
    F("lib-34", "a block still in flight after a failure freed under the system",
      "    Block.Origin = nullptr;\n    TLeftToTheSystem = this;", "    TLeftToTheSystem = this;",
      "WinFileBufferFThread.cpp", WIN),
    # --- the file reader and writer
    F("lib-35", "NT 6.0 counted as 6.1 or later",
      "(Win32MajorVersion == 6 && Win32MinorVersion >= 1)", "(Win32MajorVersion == 6 && Win32MinorVersion >= 0)",
      "CachedFileReader.cpp"),
    F("lib-36", "a sector of a whole page refused",
      "SectorSize <= PageSize", "SectorSize < PageSize", "CachedFileReader.cpp"),
    F("lib-37", "the file size loses its high half",
      "FileSize = static_cast<int64_t>((static_cast<uint64_t>(SizeHigh) << 32) | SizeLow);",
      "FileSize = static_cast<int64_t>(SizeLow);", "CachedFileReader.cpp", BOTH),
    F("lib-38", "the volume's root asked without its separator",
      "Root.resize(std::strlen(Root.c_str()));", "Root.resize(std::strlen(Root.c_str()) - 1);",
      "CachedFileReader.cpp", BOTH),
    F("lib-39", "the sector size asked of the file, not of its volume's root",
      "GetDiskFreeSpaceA(Root.c_str(),", "GetDiskFreeSpaceA(FullPath.c_str(),", "CachedFileReader.cpp", BOTH),
    F("lib-40", "the reader's Done leaves the file open",
      "  if (HandleIsFile(Handle)) {\n    CloseHandle(Handle);\n    Handle = INVALID_HANDLE_VALUE;\n  }",
      "  if (HandleIsFile(Handle)) {\n    Handle = INVALID_HANDLE_VALUE;\n  }", "CachedFileReader.cpp"),
    F("lib-41", "a failed synchronous read passed off as the end of the file",
      "    RaiseLastOSErrorOr(ERROR_READ_FAULT);\n  return static_cast<int32_t>(Count);",
      "    return 0;\n  return static_cast<int32_t>(Count);", "CachedFileReader.cpp"),
    F("lib-42", "unbuffered reads never asked for",
      "    if (SectorSize != 0) Flags |= FILE_FLAG_NO_BUFFERING;\n", "", "CachedFileReader.cpp"),
    F("lib-43", "a failed close in the writer's Done dropped",
      "    if (!Closed) Failure.Run([] { RaiseLastOSErrorOr(ERROR_WRITE_FAULT); });\n", "",
      "CachedFileWriter.cpp", BOTH),
    F("lib-44", "a short synchronous write taken for a whole one",
      " ||\n      Written != static_cast<DWORD>(Size)) {", ") {", "CachedFileWriter.cpp", WIN),
    F("lib-45", "the file pointer not moved back over a partial write",
      "      SetFilePointer(Handle, -static_cast<LONG>(Written), &High, FILE_CURRENT);\n", "",
      "CachedFileWriter.cpp"),
    F("lib-46", "the writer's file shared with readers",
      "GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS", "GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS",
      "CachedFileWriter.cpp"),
    F("lib-47", "a failed Open keeps its worker",
      "    delete AWorker;\n    Buffer.Worker = nullptr;", "    Buffer.Worker = nullptr;", "FileBuffer.cpp"),
    F("lib-48", "a failed Open keeps its file open",
      "    CloseHandle(Handle);\n    Handle = INVALID_HANDLE_VALUE;\n    throw;",
      "    Handle = INVALID_HANDLE_VALUE;\n    throw;", "FileBuffer.cpp", BOTH),
    F("lib-49", "a stale ERROR_IO_PENDING raised as the cause",
      "Code == ERROR_SUCCESS || Code == ERROR_IO_PENDING ? Fallback : Code",
      "Code == ERROR_SUCCESS ? Fallback : Code", "OSError.cpp", WIN),
    F("lib-50", "the last failure kept instead of the first",
      "if (!FFailure) FFailure = std::current_exception();", "FFailure = std::current_exception();",
      "FirstFailure.h"),
    # --- the C++ face
    F("face-01", "a commit that uses up the room taken on the fast path",
      "if (Count > FReserved || Count >= FRemaining) [[unlikely]]\n      return CommitSlow(Count);",
      "if (Count > FReserved || Count > FRemaining) [[unlikely]]\n      return CommitSlow(Count);", "ModernWriter.h|stream/Writer.h"),
    F("face-02", "the largest reservation refused",
      "std::span<char> writer::ReserveSlow(size_t Count) {\n  if (Count > reserve_limit) {",
      "std::span<char> writer::ReserveSlow(size_t Count) {\n  if (Count >= reserve_limit) {", "ModernWriter.cpp|stream/Writer.cpp"),
    F("face-03", "the largest commit refused",
      "  if (Count > FReserved) return CommitRefused(Count, FReserved);",
      "  if (Count >= FReserved) return CommitRefused(Count, FReserved);", "ModernWriter.cpp|stream/Writer.cpp"),
    F("face-04", "write_int's room one short for a minimum",
      "std::numeric_limits<T>::digits10 + 2;  // every digit and a sign",
      "std::numeric_limits<T>::digits10 + 1;  // every digit and a sign", "ModernWriter.h|stream/Writer.h"),
    F("face-05", "the cursor's write_int room one short",
      "std::numeric_limits<T>::digits10 + 2;  // every", "std::numeric_limits<T>::digits10 + 1;  // every", "ModernWriter.h|stream/Writer.h"),
    F("face-06", "close(Ec) forgets the failure the reader kept",
      "  if (!Ec) Ec = FError;\n", "", "ModernReader.cpp|stream/Reader.cpp"),
    F("face-07", "the reader keeps its last failure, not its first",
      "if (!FError) FError = detail::CurrentError(codes::read_fault);",
      "FError = detail::CurrentError(codes::read_fault);", "ModernReader.cpp|stream/Reader.cpp"),
    F("face-08", "a failed writer keeps its room",
      "  FCursor = Scratch();\n  FRemaining = 0;\n  if (!FKeep) std::rethrow_exception(FFailure);",
      "  FCursor = Scratch();\n  if (!FKeep) std::rethrow_exception(FFailure);",
      "ModernWriter.cpp|stream/Writer.cpp"),
    F("face-09", "a failed writer's scratch fields stored into the library's",
      "  if (!FFailed) Store();\n  FCursor = nullptr;", "  Store();\n  FCursor = nullptr;", "ModernWriter.cpp|stream/Writer.cpp"),
    F("face-10", "an unclosed writer's failure not kept",
      "    if (Ec) detail::KeepUnclosedError(Ec);\n", "", "ModernWriter.cpp|stream/Writer.cpp"),
    F("face-11", "a sharing violation not mapped to its condition",
      "    {32, std::errc::device_or_resource_busy},         // ERROR_SHARING_VIOLATION\n", "",
      "ModernError.cpp|stream/Error.cpp"),
    F("face-12", "crlf keeps the carriage return of a line",
      "FStops = (Lf & ~(CrLf << 1)) | CrLf;", "FStops = Lf | (CrLf & 0);",
      "ModernReader.h|stream/Reader.h"),
    F("face-13", "the bytes past the end of the held data counted in the last window",
      "const uint64_t Valid = Held >= 64 ? ~uint64_t{0} : (uint64_t{1} << Held) - 1;",
      "const uint64_t Valid = Held >= 63 ? ~uint64_t{0} : (uint64_t{1} << Held) - 1;",
      "ModernReader.h|stream/Reader.h"),
    F("face-14", "a line begun in the window before is not carried across",
      "      W().PrevEnd = Ends >> 63;\n    }", "      W().PrevEnd = 1;\n    }", "ModernReader.h|stream/Reader.h"),
    F("face-15", "the last line without a line end dropped",
      "      Take(Open, W().End);\n      W().Open = nullptr;", "      FDone = true;\n      return true;\n      W().Open = nullptr;",
      "ModernReader.h|stream/Reader.h"),
    # --- Linux back end
    F("lnx-01", "a poll of a request still running reported as a foreign record",
      "SetLastError(Known ? ERROR_IO_INCOMPLETE : ERROR_INVALID_PARAMETER);",
      "SetLastError(ERROR_INVALID_PARAMETER);", "Overlapped.cpp"),
    F("lnx-02", "a wait on a foreign record reported as incomplete",
      "SetLastError(Known ? ERROR_IO_INCOMPLETE : ERROR_INVALID_PARAMETER);",
      "SetLastError(ERROR_IO_INCOMPLETE);", "Overlapped.cpp"),
    F("lnx-03", "GetFileSize loses the high half",
      "*lpFileSizeHigh = static_cast<DWORD>(Size >> 32);", "*lpFileSizeHigh = 0;", "platform/linux/Win32File.cpp"),
    F("lnx-04", "a position past 4 GiB given to a caller without a high half",
      "  } else if ((P >> 32) != 0) {", "  } else if (false) {", "platform/linux/Win32File.cpp"),
    F("lnx-05", "a failed close reported as success",
      "if (sys::Close(hObject) != 0 && errno != EINTR) {", "if (sys::Close(hObject) != 0 && false) {",
      "platform/linux/Win32File.cpp"),
    F("lnx-06", "a failed transfer reported with a fixed code",
      "      Code = ErrnoToWin32(errno);\n      break;", "      Code = ERROR_WRITE_FAULT;\n      break;", "SyncIo.cpp"),
    F("lnx-07", "CREATE_ALWAYS leaves the old content",
      "case CREATE_ALWAYS: OpenFlags |= O_CREAT; Truncate = true; break;",
      "case CREATE_ALWAYS: OpenFlags |= O_CREAT; break;", "platform/linux/Win32File.cpp"),
    F("lnx-08", "a directory opened as a file",
      "    } else if (S_ISDIR(St.st_mode)) {\n      Code = ERROR_ACCESS_DENIED;",
      "    } else if (false) {\n      Code = ERROR_ACCESS_DENIED;", "platform/linux/Win32File.cpp"),
    F("lnx-09", "an overlapped position loses its high half",
      "const uint64_t Offset = Ov->Offset | (static_cast<uint64_t>(Ov->OffsetHigh) << 32);",
      "const uint64_t Offset = Ov->Offset;", "Overlapped.cpp"),
    F("lnx-10", "a record in flight on an I/O thread started again",
      "  if (iothread::Owns(Ov) || uring::Owns(Ov)) {\n    SetLastError(ERROR_INVALID_PARAMETER);",
      "  if (uring::Owns(Ov)) {\n    SetLastError(ERROR_INVALID_PARAMETER);", "Overlapped.cpp"),
    F("lnx-11", "a full disk reported as an unknown error",
      "    case ENOSPC: return ERROR_DISK_FULL;\n", "", "Win32Errors.cpp"),
    F("lnx-12", "a missing parent directory reported as a missing file",
      "SetLastError(Err == ENOENT && ParentMissing(Name) ? ERROR_PATH_NOT_FOUND\n                 : Err == EISDIR",
      "SetLastError(Err == EISDIR", "platform/linux/Win32File.cpp"),
    F("lnx-13", "a ring write cut short taken for a whole one",
      "Issue(R);  // a write cut short without a cause", "Finish(R, ERROR_SUCCESS);  // a write cut short without a cause",
      "UringRing.cpp"),
    F("lnx-14", "CloseHandle leaves the ring's requests on the handle in flight",
      "  uring::CompleteAllOn(hObject);\n", "", "platform/linux/Win32File.cpp"),
    # --- class library
    F("rtl-01", "IntToStr of the most negative number",
      "uint64_t U = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);",
      "uint64_t U = Value < 0 ? static_cast<uint64_t>(-(Value + 1)) : static_cast<uint64_t>(Value);",
      "IntConv.cpp"),
    F("rtl-02", "StrToInt refuses -2147483648",
      "const uint64_t Limit = Negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;",
      "const uint64_t Limit = (uint64_t{1} << 31) - 1;", "IntConv.cpp"),
    F("rtl-03", "StrToInt's hexadecimal bound at the signed maximum",
      "if (Value > UINT32_MAX) RaiseNotAnInteger(S);", "if (Value > INT32_MAX) RaiseNotAnInteger(S);", "IntConv.cpp"),
    F("rtl-04", "IntToHex loses the high half",
      "uint64_t U = static_cast<uint64_t>(Value);\n  do {", "uint64_t U = static_cast<uint32_t>(Value);\n  do {",
      "IntConv.cpp"),
    F("rtl-05", "Format takes a string for %d",
      "} else if (Directive == 'd' && Arg->Kind != TVarRec::vtString) {", "} else if (Directive == 'd') {",
      "Format.cpp"),
    F("rtl-06", "FileSeek loses the high half",
      "return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(High)) << 32) | Low);",
      "return static_cast<int64_t>(Low);", "FileRoutines.cpp"),
    F("rtl-07", "a position whose low half is all ones taken for a failure",
      "if (Low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;",
      "if (Low == INVALID_SET_FILE_POINTER) return -1;", "FileRoutines.cpp"),
    F("rtl-08", "fmShareDenyWrite shares writing",
      "case fmShareDenyWrite: *Share = FILE_SHARE_READ; break;",
      "case fmShareDenyWrite: *Share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;", "FileRoutines.cpp"),
    F("rtl-09", "a memory stream's gap not zeroed",
      "    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));\n", "",
      "MemoryStream.cpp"),
    F("rtl-10", "a short save not raised",
      "if (File.Write(FMemory + Done, Piece) != Piece) throw EWriteError(\"Stream write error\");",
      "File.Write(FMemory + Done, Piece);", "MemoryStream.cpp"),
    F("rtl-11", "a memory stream reads past its end",
      "const int32_t N = Left < Count ? static_cast<int32_t>(Left) : Count;", "const int32_t N = Count;",
      "MemoryStream.cpp"),
    F("rtl-12", "LF CR read as one line end",
      "    if (P < End && *P == '\\r') ++P;\n    if (P < End && *P == '\\n') ++P;",
      "    if (P < End && *P == '\\n') ++P;\n    if (P < End && *P == '\\r') ++P;", "StringList.cpp"),
    F("rtl-13", "a NUL byte does not end the text",
      "const char* End = static_cast<const char*>(std::memchr(P, '\\0', Text.size()));",
      "const char* End = nullptr;", "StringList.cpp"),
    F("rtl-14", "the list index one past the end accepted",
      "if (Index < 0 || Index >= Count()) {", "if (Index < 0 || Index > Count()) {", "StringList.cpp"),
    F("rtl-15", "a failed read of the list's file taken for its end",
      'if (Got < 0) throw EReadError("Stream read error");', "if (Got < 0) break;", "StringList.cpp"),
    F("rtl-16", "Size leaves the stream at its end",
      "  Seek(Pos, soFromBeginning);\n", "", "Stream.cpp"),
    F("rtl-17", "a full path that only just fits is taken",
      "    if (Len < Buf.size()) {", "    if (Len <= Buf.size()) {", "FileRoutines.cpp"),
    F("rtl-18", "the name part of a Windows path keeps its folders",
      'const size_t Sep = FileName.find_last_of("/\\\\:");', 'const size_t Sep = FileName.find_last_of("/");',
      "FileRoutines.cpp", WIN),
    # --- the programs' shell and output
    F("app-01", "a carriage return inside a message not turned into a line end",
      "  std::replace(S.begin(), S.end(), '\\r', '\\n');\n", "", "Print.cpp", BOTH),
    F("app-02", "one line end too many",
      "for (int32_t I = 0; I < LineEnds; ++I) {", "for (int32_t I = 0; I <= LineEnds; ++I) {", "Print.cpp"),
    F("app-03", "any argument starting \"-no\" suppresses the prompt",
      'std::strcmp(argv[1], "-nowait") == 0', 'std::strncmp(argv[1], "-nowait", 3) == 0', "ProgramShell.cpp"),
    F("app-04", "the report line without its line end",
      'Print("%s: %s", {ClassName, Message}, 1);', 'Print("%s: %s", {ClassName, Message}, 0);', "ProgramShell.cpp"),
    F("app-05", "Done skipped when the body fails",
      "  Failure.Run([&] { Body(Object); });\n  Failure.Run([&] { Object.Done(); });",
      "  Body(Object);\n  Failure.Run([&] { Object.Done(); });", "ThenDone.h"),
    F("app-06", "a longer output taken for equal when the reference is longer",
      "if (Size1 != Size2) {", "if (Size1 < Size2) {", "CompareFiles.cpp"),
    F("app-07", "the last byte of each chunk not compared",
      "if (!CompareMem(Buffer1, Buffer2, static_cast<size_t>(N))) {",
      "if (!CompareMem(Buffer1, Buffer2, static_cast<size_t>(N) - 1)) {", "CompareFiles.cpp"),
    F("app-08", "a short chunk read taken for a whole one",
      'if (FileRead(Handle, Buffer, Count) != Count) throw Exception("Stream read error");',
      'if (FileRead(Handle, Buffer, Count) < 0) throw Exception("Stream read error");', "CompareFiles.cpp"),
    F("app-09", "the last test item left empty",
      "for (int32_t K = 1; K <= TestDataCount; ++K) {", "for (int32_t K = 1; K < TestDataCount; ++K) {",
      "TestData.cpp"),
    F("app-10", "the stream methods write a bare CR",
      "      Stream.Write(CRLF, 2);", "      Stream.Write(CRLF, 1);", "WriteMethods.cpp"),
    F("app-11", "the simple writer writes a bare CR",
      "        Writer.Write(CRLF, 2);", "        Writer.Write(CRLF, 1);", "WriteMethods.cpp"),
    F("app-12", "the parser's decimal guard one step early",
      "if (static_cast<int32_t>(V) > 214748364) return 0;", "if (static_cast<int32_t>(V) >= 214748364) return 0;",
      "CountedStrToInt.h"),
    F("app-13", "the parser's hexadecimal guard one digit late",
      "if (V > 0x7FFFFFFu) return 0;", "if (V > 0xFFFFFFFu) return 0;", "CountedStrToInt.h"),
    F("app-14", "a minus sign ignored",
      "  if (Negative) V = 0u - V;\n", "", "CountedStrToInt.h"),
    F("app-15", "eight-character lines through the unguarded path",
      "if (L - 1u < 7u && static_cast<uint32_t>(S[1]) - '1' <= 8u) [[likely]] {",
      "if (L - 1u < 8u && static_cast<uint32_t>(S[1]) - '1' <= 8u) [[likely]] {", "CountedStrToInt.h"),
    F("app-16", "a line of 256 characters taken (its length byte wraps)",
      "if (Length > 255) return false;", "if (Length > 256) return false;", "LineWalk"),
    F("app-17", "the first line of a window run not started",
      "uint64_t PrevEnd = 1;", "uint64_t PrevEnd = 0;", "LineWalk"),
    F("app-18", "an unfinished last line dropped while more data follows",
      "  if (!Last) return LineStart;", "  if (!Last) return End;", "LineWalk"),
    F("app-19", "a short whole-file read not raised",
      'if (Stream.Read(Buffer.get() + 1, Size) != Size) throw Exception("Stream read error");',
      "Stream.Read(Buffer.get() + 1, Size);", "ReadMethods.cpp"),
    F("app-20", "the first line of the string list skipped",
      "for (int32_t I = 0; I < Count; ++I) Sum += StrToInt(List.Strings(I));",
      "for (int32_t I = 1; I < Count; ++I) Sum += StrToInt(List.Strings(I));", "ReadMethods.cpp"),
    F("app-21", "a sum below the expected one passes",
      "if (Sum != ExpectedSum) Print(", "if (Sum > ExpectedSum) Print(", "gulptimer/Benchmark.cpp"),
    F("app-22", "an output not compared with the reference",
      "  CompareFiles(FileName, CorrectFileName);\n", "", "pourtimer/Benchmark.cpp"),
    F("app-23", "the handle that drops the data file from the cache left open",
      "  if (HandleIsFile(H)) FileClose(H);", "  static_cast<void>(H);", "gulptimer/Benchmark.cpp"),
    # --- Windows back end
    F("win-01", "standard output left in text mode",
      "    _setmode(_fileno(stdout), _O_BINARY);\n", "", "platform/win32/Console.cpp", WIN),
    F("win-02", "the Windows line end a bare LF",
      'const char* const sLineBreak = "\\r\\n";', 'const char* const sLineBreak = "\\n";',
      "platform/win32/Console.cpp", WIN),
    F("win-03", "the minor version taken from the major",
      "DWORD Win32MinorVersion = GVersion.dwMinorVersion;", "DWORD Win32MinorVersion = GVersion.dwMajorVersion;",
      "platform/win32/OSVersion.cpp", WIN),
    F("win-04", "the version query fails at start-up (every field 0)",
      "  Info.dwOSVersionInfoSize = sizeof Info;", "  Info.dwOSVersionInfoSize = 0;",
      "platform/win32/OSVersion.cpp", WIN),
    F("win-05", "GetMem hands back a null pointer",
      "  if (P == nullptr) OutOfMemoryError();\n  return P;", "  return P;", "platform/win32/Memory.cpp", WIN),
    F("win-06", "a name the code page lacks taken with its default character",
      " || UsedDefault) return false;", ") return false;", "platform/win32/PathText.cpp", WIN),
    F("win-07", "the name read back not compared with the path",
      " != Length ||\n      Back != Wide)", " != Length)", "platform/win32/PathText.cpp", WIN),
    F("win-08", "only one character of the line break stripped from a system text",
      "  while (!Text.empty() && (Text.back() == '\\n'", "  if (!Text.empty() && (Text.back() == '\\n'",
      "platform/win32/SysErrorMessage.cpp", WIN),
    # --- the faults behind the behaviours a fresh set found untested
    F("fresh-01", "a reader opened again after Done keeps the count of flushes of the file before",
      "  FlushCount = 0;\n  OnFlush = TBrimselEvent{};", "  OnFlush = TBrimselEvent{};", "Brimsel.cpp"),
    F("fresh-02", "a writer moved from keeps its room in the block it handed over",
      "    FBorrowed = Other.FBorrowed;\n    Other.FRemaining = 0;\n", "    FBorrowed = Other.FBorrowed;\n", "stream/Writer.h", BOTH),
    F("fresh-03", "a line limit of 62 not tested within one window of the walk",
      "Range->FMaxLine < 63};", "Range->FMaxLine < 62};", "stream/Reader.h"),
    F("fresh-04", "a request of no bytes handed to an I/O thread",
      "  if (Count == 0 || HolderOf(Ov) != nullptr) return false;", "  if (HolderOf(Ov) != nullptr) return false;",
      "IoThread.cpp"),
    F("fresh-05", "a handle that shares reading taken for one that shares writing",
      "(Call.ShareMode & FILE_SHARE_WRITE) != 0", "(Call.ShareMode & FILE_SHARE_READ) != 0", "HandleTable.cpp"),
    F("fresh-06", "GetFileAttributesA leaves its descriptor open when the fstat fails",
      "  const int Err = errno;\n  sys::Close(Fd);\n  if (!Ok) {\n    SetLastError(ErrnoToWin32(Err));\n"
      "    return INVALID_FILE_ATTRIBUTES;\n  }\n",
      "  const int Err = errno;\n  if (!Ok) {\n    SetLastError(ErrnoToWin32(Err));\n"
      "    return INVALID_FILE_ATTRIBUTES;\n  }\n  sys::Close(Fd);\n", "platform/linux/Win32File.cpp",
      suites=["brimsels_platform_rtl_tests", "brimsels_platform_tests", CORE, FACE]),
    F("fresh-07", "the comparison's file left open when its size cannot be taken",
      "    const DWORD Code = GetLastError();\n    FileClose(Handle);\n    RaiseLastOSError(Code);",
      "    const DWORD Code = GetLastError();\n    RaiseLastOSError(Code);", "CompareFiles.cpp", BOTH),
    F("fresh-08", "the inserts of a system text looked up in arguments nobody passed",
      "FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY",
      "FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY", "platform/win32/SysErrorMessage.cpp", WIN),
    F("fresh-09", "the reader's open of a name the code page cannot spell left to the open, which gives open_failed",
      "  if (!Name.representable()) {\n    Ec = make_error_code(codes::no_unicode_translation);\n"
      "    return;\n  }\n", "", "stream/Reader.cpp", WIN),
    # --- the second fresh round: faults in the code this round adds or changes
    # (each suite named as it was and as it is now: "brimsels_x|x")
    # hand-off of requests between threads: the I/O threads
    F("rnd-01", "a record whose token names an I/O thread taken for that thread's request, whatever record it carries",
      "  return T != nullptr && T->Ov.load(std::memory_order_relaxed) == Ov ? T : nullptr;", "  return T;",
      "IoThread.cpp", TSAN, suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-02", "an I/O thread given back with the record of its last request still on it",
      "  T.Ov.store(nullptr, std::memory_order_relaxed);\n", "", "IoThread.cpp", TSAN,
      suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-03", "a wait on a request of an I/O thread that is still running returns without it",
      "  if (!Block && T->State.load(std::memory_order_acquire) != kDone) return;",
      "  if (T->State.load(std::memory_order_acquire) != kDone) return;", "IoThread.cpp", TSAN,
      suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-04", "a close completes the I/O threads' requests on every other handle, and none on its own",
      "T->Fd.load(std::memory_order_relaxed) == Fd && HolderOf(Ov) == T",
      "T->Fd.load(std::memory_order_relaxed) != Fd && HolderOf(Ov) == T", "IoThread.cpp", TSAN,
      suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-05", "a request's token stored without its tag: no thread finds its record again",
      "  Ov->InternalHigh = kTokenTag + static_cast<DWORD>(T->Index);", "  Ov->InternalHigh = static_cast<DWORD>(T->Index);",
      "IoThread.cpp", TSAN, suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-06", "a fork's child takes a request of the parent's I/O thread for one that succeeded",
      "      Ov->Internal = ERROR_INVALID_HANDLE;", "      Ov->Internal = ERROR_SUCCESS;", "IoThread.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    # ... and the pool of io_uring rings
    F("rnd-07", "a record whose token names a ring taken for that ring's request, whatever record it carries",
      "  return R != nullptr && R->Ov.load(std::memory_order_relaxed) == Ov ? R : nullptr;", "  return R;",
      "UringRing.cpp", TSAN, suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-08", "a fork's child takes a request of the parent's ring for one that succeeded",
      "      Ov->Internal = ERROR_INVALID_HANDLE;", "      Ov->Internal = ERROR_SUCCESS;", "UringRing.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-09", "a fork's child keeps the parent's rings in its thread's cache",
      "    Rings.Count = 0;\n", "", "UringRing.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-10", "a thread's end gives back all of its cached rings but the last",
      "for (int32_t I = 0; I < Count; ++I) GiveToPool(Cached[I]);",
      "for (int32_t I = 0; I < Count - 1; ++I) GiveToPool(Cached[I]);", "UringRing.cpp", TSAN,
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-11", "a thread's cache of rings takes one more than it has room for",
      "  if (Mine != nullptr && Mine->Count < kCached) {", "  if (Mine != nullptr && Mine->Count <= kCached) {",
      "UringRing.cpp", TSAN, suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-12", "a retired ring left in the table, where a stale token still finds it",
      "  GRings[R.Index].store(nullptr, std::memory_order_release);\n", "", "UringRing.cpp",
      suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    F("rnd-13", "a request of no bytes handed to a ring",
      "  TRing* R = Count == 0 ? nullptr : TakeRing(ThreadRings());", "  TRing* R = TakeRing(ThreadRings());",
      "UringRing.cpp", suites=["brimsels_platform_tests|platform_tests", CORE, FACE]),
    # ... and the page blocks kept without a lock
    F("rnd-14", "a kept block of another size handed out for a smaller one",
      "      if (KeptSize(P) == Bytes) return P;", "      if (KeptSize(P) >= Bytes) return P;", "PageBlock.cpp", TSAN),
    F("rnd-15", "a kept block's size not written into it",
      "    std::memcpy(P, &Bytes, sizeof Bytes);\n", "", "PageBlock.cpp", TSAN),
    # fork: the handles a child inherits
    F("rnd-16", "a fork's child marks only its synchronous handles as the parent's",
      "    if (Was != THandleMode::Unknown && Was != THandleMode::Inherited)",
      "    if (Was == THandleMode::Sync)", "HandleTable.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-17", "a fork's child reads through the parent's handle",
      "  const DWORD Code = InheritedHandle(HandleMode(hFile))\n                         ? ERROR_INVALID_HANDLE\n"
      "                         : SyncTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead, -1, &Done);",
      "  const DWORD Code = SyncTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead, -1, &Done);",
      "platform/linux/Win32File.cpp", suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-18", "a fork's child writes through the parent's handle",
      "  const DWORD Code = InheritedHandle(HandleMode(hFile))\n                         ? ERROR_INVALID_HANDLE\n"
      "                         : SyncTransfer(hFile, true, Buf, nNumberOfBytesToWrite, -1, &Done);",
      "  const DWORD Code = SyncTransfer(hFile, true, Buf, nNumberOfBytesToWrite, -1, &Done);",
      "platform/linux/Win32File.cpp", suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-19", "a fork's refused overlapped start leaves the last error as it was",
      "    if (Transferred != nullptr) *Transferred = 0;\n    SetLastError(ERROR_INVALID_HANDLE);\n    return FALSE;",
      "    if (Transferred != nullptr) *Transferred = 0;\n    return FALSE;", "Overlapped.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-20", "a fork's child keeps the reservation of a parent's handle it closes",
      "    ForgetReserved(hObject);\n", "", "platform/linux/Win32File.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-21", "a fork's child leaves the descriptor of a parent's handle open when it closes it",
      "    sys::Close(hObject);\n    return TRUE;\n  }", "    return TRUE;\n  }", "platform/linux/Win32File.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-22", "a fork's child moves the file pointer it shares with the parent",
      "  if (InheritedHandle(HandleMode(hFile))) {\n    SetLastError(ERROR_INVALID_HANDLE);  // the position is the parent's as well\n"
      "    return INVALID_SET_FILE_POINTER;\n  }\n", "", "platform/linux/Win32File.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-23", "a handle open across a fork leaves its share marks to close, which the child's reference outlives",
      "      GShared[H].store(true, std::memory_order_relaxed);", "      GShared[H].store(false, std::memory_order_relaxed);",
      "HandleTable.cpp", suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-24", "a handle io_uring has had leaves its share marks to close",
      "      NoteRingUse(Handle);\n", "", "Overlapped.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    # exit: what objects of static storage still use
    F("rnd-25", "the face's error category destroyed at exit, before a static writer's close builds its message",
      "  alignas(TCategory) static unsigned char Storage[sizeof(TCategory)];\n"
      "  static const TCategory* const Category = new (Storage) TCategory;",
      "  static const TCategory Instance;\n  static const TCategory* const Category = &Instance;",
      "stream/Error.cpp", ASAN, suites=[FACE]),
    # append with O_APPEND, and what the writer of a kept file reserves
    F("rnd-26", "append access alone opened without O_APPEND",
      "  if ((Access & FILE_APPEND_DATA) != 0 && (Access & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0) OpenFlags |= O_APPEND;\n",
      "", "platform/linux/Win32File.cpp", suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-27", "a handle that appends reserves space past the end, and its close cuts what others appended",
      "HandleSharesWrites(Fd) || HandleAppends(Fd) ||", "HandleSharesWrites(Fd) ||", "Preallocate.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-28", "append access not counted as writing by the share check: a second appender let in",
      "  O.Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;",
      "  O.Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;", "ShareModes.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-29", "append access alone opened for reading only",
      "  const bool Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;",
      "  const bool Writes = (Access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;", "platform/linux/Win32File.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-30", "the library's appender asks for writing anywhere, not for append access alone",
      "    return CreateFileA(AFileName.c_str(), AppendAccess, 0, nullptr, OPEN_ALWAYS,",
      "    return CreateFileA(AFileName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,", "core/CachedFileWriter.cpp",
      BOTH, suites=[FACE, CORE]),
    F("rnd-69", "append access keeps the right to write anywhere: every appender of ours writes where it thinks the end is",
      "static constexpr DWORD AppendAccess = FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA);",
      "static constexpr DWORD AppendAccess = FILE_GENERIC_WRITE;", "core/CachedFileWriter.h", BOTH,
      suites=[FACE, CORE]),
    # durability: the directory of a created file
    F("rnd-31", "a durable flush of a created file does not sync its directory",
      "  const DWORD Code = Path.empty() ? ERROR_SUCCESS : SyncDirectory(DirectoryOf(Path));",
      "  const DWORD Code = ERROR_SUCCESS;", "CreatedNames.cpp",
      suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-32", "the directory of a created file cut one character short",
      '  return Slash == 0 ? "/" : Path.substr(0, Slash);', '  return Slash == 0 ? "/" : Path.substr(0, Slash - 1);',
      "CreatedNames.cpp", suites=[FACE, "brimsels_platform_tests|platform_tests", CORE]),
    F("rnd-33", "an open of an existing file that may not create one reports ERROR_ALREADY_EXISTS",
      "MayCreate && !Created ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS", "!Created ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS",
      "platform/linux/Win32File.cpp", suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-70", "a terminal opened by its name made the controlling terminal of a session without one",
      "int OpenFlags = O_CLOEXEC | O_NOCTTY;", "int OpenFlags = O_CLOEXEC;",
      "platform/linux/Win32File.cpp", suites=["brimsels_platform_tests|platform_tests", FACE]),
    # error codes that keep their cause
    F("rnd-34", "a path through a file reported as a missing path",
      "    case ENOTDIR: return ERROR_DIRECTORY;", "    case ENOTDIR: return ERROR_PATH_NOT_FOUND;", "Win32Errors.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-35", "an exceeded quota reported as a full disk",
      "    case EDQUOT: return ERROR_DISK_QUOTA_EXCEEDED;", "    case EDQUOT: return ERROR_DISK_FULL;", "Win32Errors.cpp",
      suites=["brimsels_platform_tests|platform_tests", FACE, CORE]),
    F("rnd-36", "a read-only file system taken for a refused permission by the face",
      "    {19, std::errc::read_only_file_system},", "    {19, std::errc::permission_denied},", "stream/Error.cpp",
      BOTH, suites=[FACE]),
    # NUL names
    F("rnd-37", "a path that holds a NUL byte not refused",
      "      FHasNul(Path.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos) {",
      "      FHasNul(false) {", "stream/", BOTH, suites=[FACE]),
    F("rnd-38", "the reader's open of a name that holds a NUL byte opens the name up to the NUL",
      "  if (Name.has_nul()) detail::RaiseNulName(kOpening, Name.text());\n", "", "stream/Reader.cpp", suites=[FACE]),
    # the Windows refusal: a request refused at once settles
    F("rnd-39", "a refused request taken for one in flight until its record completes",
      "  return Refusal != ERROR_SUCCESS || HasOverlappedIoCompleted(&Overlapped);",
      "  return HasOverlappedIoCompleted(&Overlapped);", "WinFileBufferFThread.cpp", BOTH),
    F("rnd-40", "a cancel that finds no request is taken for one that will end",
      "  if (!CancelIoEx(Handle, &Overlapped) && GetLastError() == ERROR_NOT_FOUND) return true;",
      "  CancelIoEx(Handle, &Overlapped);", "WinFileBufferFThread.cpp", BOTH),
    F("rnd-41", "the wait for a refused request raised without the refusal's cause",
      "    SetLastError(Refusal);\n    Ok = false;", "    Ok = false;", "WinFileBufferFThread.cpp", BOTH),
    F("rnd-42", "an event that could not be made (-1 on Linux) taken for one",
      "  if (Overlapped.hEvent == HANDLE{} || !HandleIsFile(Overlapped.hEvent)) {",
      "  if (Overlapped.hEvent == HANDLE{}) {", "WinFileBufferFThread.cpp", BOTH),
    F("rnd-43", "the reader's disk file left open when its size cannot be had",
      "      CloseHandle(Handle);\n      Handle = INVALID_HANDLE_VALUE;\n      SetLastError(Code);\n      RaiseLastOSErrorOr(ERROR_READ_FAULT);",
      "      Handle = INVALID_HANDLE_VALUE;\n      SetLastError(Code);\n      RaiseLastOSErrorOr(ERROR_READ_FAULT);",
      "CachedFileReader.cpp", BOTH),
    # wide names and long paths, share modes (Windows)
    F("rnd-44", "a narrow name read in the ANSI code page before UTF-8 is tried",
      "  if (!Widen(Text, CP_UTF8, Wide) && !Widen(Text, GetACP(), Wide)) return false;",
      "  if (!Widen(Text, GetACP(), Wide)) return false;", "platform/win32/PathText.cpp", WIN),
    F("rnd-45", "a short relative name whose full path is long given without the long-path prefix",
      "  if (Name.size() < kPlainNameLimit && Path.is_absolute()) return Path;",
      "  if (Name.size() < kPlainNameLimit) return Path;", "platform/win32/PathText.cpp", WIN),
    F("rnd-46", "a hidden or system file asked again without its attributes",
      "Disposition, Flags | (Attributes & Kept));", "Disposition, Flags);", "stream/FileName.cpp", WIN),
    F("rnd-47", "the face's reader does not share deletion: a log it reads cannot be rotated",
      "constexpr DWORD kReaderShares = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;",
      "constexpr DWORD kReaderShares = FILE_SHARE_READ | FILE_SHARE_WRITE;", "stream/FileName.cpp", BOTH,
      suites=[FACE]),
    F("rnd-48", "the face's writer shares nothing: what it has written cannot be read meanwhile",
      "constexpr DWORD kWriterShares = FILE_SHARE_READ;", "constexpr DWORD kWriterShares = 0;", "stream/FileName.cpp",
      BOTH, suites=[FACE]),
    # streaming reads: pipes, standard input, the caller's descriptors
    F("rnd-49", "a block of one byte that arrived taken for the end of the data",
      "if (FArrival && Raw.Finishing && Raw.Block.Used > 0) Raw.Finishing = false;",
      "if (FArrival && Raw.Finishing && Raw.Block.Used > 1) Raw.Finishing = false;", "stream/Reader.cpp", BOTH,
      suites=[FACE]),
    F("rnd-50", "the unread bytes moved to the block's end, but the reader goes on from where they were",
      "    From = BlockEnd - Count;\n    End = BlockEnd;", "    End = BlockEnd;", "stream/Reader.cpp", BOTH,
      suites=[FACE]),
    F("rnd-51", "a pipe whose writer has gone raised as a read failure",
      "    if (Code == kBrokenPipe || Code == kPipeNotConnected) return 0;  // the writer has gone: the end of the data",
      "    if (Code == kPipeNotConnected) return 0;  // the writer has gone: the end of the data",
      "CachedFileReader.cpp", WIN, suites=[FACE, CORE]),
    F("rnd-52", "a reader of the caller's descriptor not marked borrowed: its close closes the caller's file",
      "  FBorrowed = true;\n  FArrival = true;", "  FArrival = true;", "stream/Reader.cpp", BOTH, suites=[FACE]),
    F("rnd-53", "a writer of the caller's descriptor not marked borrowed: its close closes the caller's file",
      "  FBorrowed = true;\n  FRaw = std::move(Raw);", "  FRaw = std::move(Raw);", "stream/Writer.cpp", BOTH,
      suites=[FACE]),
    F("rnd-54", "raw() of a reader of the caller's descriptor lent",
      "  if (!FRaw || FClosed || FBorrowed)\n", "  if (!FRaw || FClosed)\n", "stream/Reader.cpp", suites=[FACE]),
    F("rnd-55", "raw() lends the library's reader at the block's old place, not at the face's",
      "    FRaw->Cursor = const_cast<uint8_t*>(FHeld.At);\n", "", "stream/Reader.cpp", suites=[FACE]),
    F("rnd-56", "a writer taken back from raw() goes on at its own old place",
      "    return;\n  }\n  if (!FFailed) Load();\n}", "    return;\n  }\n}", "stream/Writer.cpp", suites=[FACE]),
    # flush() and sync()
    F("rnd-57", "flush() writes the held bytes but leaves the cursor behind them",
      "  Raw.Cursor = Raw.Block.Data;\n  Raw.Remaining = Raw.Block.Size;\n}", "  Raw.Remaining = Raw.Block.Size;\n}",
      "stream/Writer.cpp", suites=[FACE]),
    F("rnd-58", "flush() writes beside the worker's write still in flight",
      "    if (Raw.Worker->Pending != 0) Raw.Worker->Wait();\n", "", "stream/Writer.cpp", TSAN, suites=[FACE]),
    F("rnd-59", "flush() with a worker leaves a single held byte",
      "if (Held > 0 && Raw.Worker->TransferDirect(Raw.Block.Data, Held) != Held)",
      "if (Held > 1 && Raw.Worker->TransferDirect(Raw.Block.Data, Held) != Held)", "stream/Writer.cpp", suites=[FACE]),
    F("rnd-60", "sync() writes the held bytes but never asks the system to write them through",
      "    WriteHeld(Raw);\n    if (Durable) WriteThrough(Raw.Handle);", "    WriteHeld(Raw);", "stream/Writer.cpp", BOTH,
      suites=[FACE]),
    F("rnd-61", "flush() leaves the face's room as it was before the block was written",
      "    Failed();\n    return;\n  }\n  Load();\n}\n\nraw_writer writer::raw() {",
      "    Failed();\n    return;\n  }\n}\n\nraw_writer writer::raw() {", "stream/Writer.cpp", suites=[FACE]),
    F("rnd-68", "sync() asks a pipe, a console or a device to write through, which Linux refuses",
      "  if (GetFileType(Handle) == FILE_TYPE_DISK && !FlushFileBuffers(Handle)) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);",
      "  if (!FlushFileBuffers(Handle)) RaiseLastOSErrorOr(ERROR_WRITE_FAULT);", "stream/Writer.cpp", BOTH,
      suites=[FACE]),
    # the subproject build
    F("rnd-62", "a project that takes the tree in builds its tests too",
      'option(BRIMSELS_BUILD_TESTS "Build the test suite (needs GoogleTest)" ${PROJECT_IS_TOP_LEVEL})',
      'option(BRIMSELS_BUILD_TESTS "Build the test suite (needs GoogleTest)" ON)', "CMakeLists.txt",
      suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
    F("rnd-63", "a project that takes the tree in gets its install rules",
      'option(BRIMSELS_INSTALL "Make the install rules (the library, its headers, its CMake and pkg-config files)" ${PROJECT_IS_TOP_LEVEL})',
      'option(BRIMSELS_INSTALL "Make the install rules (the library, its headers, its CMake and pkg-config files)" ON)',
      "CMakeLists.txt", suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
    F("rnd-64", "the build tree has no Brimsels::platform, the name its install exports",
      "add_library(Brimsels::platform ALIAS brimsels_platform)\n", "", "CMakeLists.txt",
      suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
    F("rnd-65", "the build type set in the cache of a project that takes the tree in",
      "if(CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)\n", "if(NOT CMAKE_BUILD_TYPE)\n", "CMakeLists.txt",
      suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
    F("rnd-66", "the programs' libraries compiled for a project that takes the tree in",
      "if(BRIMSELS_BUILD_PROGRAMS OR BRIMSELS_BUILD_TESTS OR BRIMSELS_BUILD_BENCH OR BRIMSELS_BUILD_FUZZ)\n  add_subdirectory(apps)\nendif()",
      "add_subdirectory(apps)", "CMakeLists.txt", suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
    F("rnd-67", "the install folders of the package put in the cache of a project that takes the tree in",
      "if(PROJECT_IS_TOP_LEVEL)\n  # The documents go under", "if(NOT WIN32)\n  # The documents go under",
      "CMakeLists.txt", suites=["ctest:^package_(subdirectory|fetchcontent)$"]),
]


def log(msg):
    print(msg, flush=True)


# A planted fault may make a test allocate without end; the Linux test
# programs get this much address space (the other helpers share the machine).
MEMORY_LIMIT = 6 << 30


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run(cmd, cwd, timeout, env=None, limited=False):
    """Runs cmd; returns (returncode or 'timeout', output). The command runs in
    a process group of its own, which a timeout ends whole: a hung test's
    forked children would otherwise run on after it."""
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace", start_new_session=True, preexec_fn=limit_memory if limited else None)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except OSError:
            pass
        out, _ = p.communicate()
        return "timeout", out or ""


def is_build_fault(fault: Fault):
    return any(h.endswith(BUILD_SUFFIXES) for h in fault.hint.split("|") if h)


def searched_files(tree: Path, build: bool):
    """The source files of the code (or, for a fault of the build, its CMake files)."""
    if not build:
        for top in SEARCHED:
            for path in sorted((tree / top).rglob("*")):
                if path.suffix in (".cpp", ".h") and path.is_file():
                    yield path
        return
    for top in BUILD_SEARCHED:
        base = tree / top if top else tree
        found = sorted(base.rglob("*")) if top else sorted(base.glob("*"))
        for path in found:
            if path.is_file() and path.name.endswith(BUILD_SUFFIXES):
                yield path


def locate(tree: Path, fault: Fault):
    """The one file of tree that holds fault.find, or a status."""
    hits = []
    build = is_build_fault(fault)
    for path in searched_files(tree, build):
        rel = path.relative_to(tree).as_posix()
        if fault.hint and not any(h in rel for h in fault.hint.split("|")):
            continue
        n = path.read_text(errors="replace").count(fault.find)
        if n:
            hits.append((rel, n))
    total = sum(n for _, n in hits)
    if total == 0:
        return None, "stale"
    if total > 1:
        return None, "ambiguous (%s)" % ", ".join("%s x%d" % h for h in hits)
    return hits[0][0], "found"


def suites_for(rel: str, table):
    for prefix, suites in table:
        if rel.startswith(prefix) or (prefix and prefix in rel):
            return suites
    return table[-1][1]


def first_failure(output: str):
    m = re.search(r"^\[  FAILED  \] (\S+)", output, re.M)
    if m:
        return m.group(1)
    m = re.search(r"^WARNING: ThreadSanitizer: (.+)$|^SUMMARY: ThreadSanitizer: (.+)$", output, re.M)
    if m:
        return "ThreadSanitizer: " + (m.group(1) or m.group(2))[:100]
    m = re.search(r"^\s*\d+ - (\S+) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)", output, re.M)
    if m:
        return "%s (%s)" % (m.group(1), m.group(2))
    for line in output.splitlines():
        if "error" in line.lower():
            return line.strip()[:120]
    return output.strip().splitlines()[-1][:120] if output.strip() else "no output"


class Worker:
    def __init__(self, index, src, base, jobs, want_win32):
        self.index = index
        self.tree = Path(base) / ("mut-i24-%d" % index)
        self.src = src
        self.jobs = jobs
        self.want_win32 = want_win32
        self.ready = {}
        self.tsan_filter = TSAN_FILTER
        self.targets = {}

    def prepare(self, fresh):
        # A copy from an earlier run is brought to the source's committed
        # state and keeps its builds, so only what changed is built again.
        if self.tree.exists() and not fresh:
            rc, out = run(["git", "fetch", "--quiet", str(self.src), "HEAD"], self.tree, 600)
            if rc == 0:
                rc, out = run(["git", "reset", "--quiet", "--hard", "FETCH_HEAD"], self.tree, 600)
            if rc == 0:
                return
        if self.tree.exists():
            shutil.rmtree(self.tree)
        rc, out = run(["git", "clone", "--quiet", str(self.src), str(self.tree)], "/", 600)
        if rc != 0:
            raise RuntimeError("clone failed: " + out)

    def build_dir(self, platform):
        return self.tree / "build" / PRESETS[platform]

    def tsan_run(self):
        """The ThreadSanitizer run's gtest filter and TSAN_OPTIONS: the tree's tsan test preset's, else ours."""
        flt, options = self.tsan_filter, "halt_on_error=1:exitcode=66:die_after_fork=0"
        try:
            presets = json.loads((self.tree / "CMakePresets.json").read_text())
        except (OSError, ValueError):
            return flt, options
        for p in presets.get("testPresets", []):
            if p.get("name") != "tsan":
                continue
            options = p.get("environment", {}).get("TSAN_OPTIONS", options)
            regex = p.get("filter", {}).get("include", {}).get("name", "")
            if regex and self.tsan_filter == TSAN_FILTER:
                # Its alternatives of names as the filter's patterns.
                flt = ":".join("*%s*" % a.replace("\\", "") for a in regex.split("|") if a)
        return flt, options

    def preset_env(self, platform):
        """The environment the tree's test preset of that name gives its runs."""
        try:
            presets = json.loads((self.tree / "CMakePresets.json").read_text())
        except (OSError, ValueError):
            return {}
        for p in presets.get("testPresets", []):
            if p.get("name") == PRESETS[platform]:
                return dict(p.get("environment", {}))
        return {}

    def has_preset(self, platform):
        try:
            presets = json.loads((self.tree / "CMakePresets.json").read_text())
        except (OSError, ValueError):
            return False
        return any(p.get("name") == PRESETS[platform] for p in presets.get("configurePresets", []))

    def configure(self, platform):
        if self.ready.get(platform):
            return
        preset = PRESETS[platform]
        rc, out = run(["cmake", "--preset", preset], self.tree, 900)
        if rc != 0:
            raise RuntimeError("configure %s failed:\n%s" % (preset, out[-2000:]))
        self.ready[platform] = True

    def resolve(self, platform, names):
        """Each "a|b" as the name the configured build has."""
        if platform not in self.targets:
            rc, out = run(["ninja", "-C", str(self.build_dir(platform)), "-t", "targets", "all"], self.tree, 300)
            self.targets[platform] = {line.split(":")[0].rsplit("/", 1)[-1].replace(".exe", "")
                                      for line in out.splitlines()}
        have = self.targets[platform]
        resolved = []
        for name in names:
            if name.startswith("ctest:"):  # a ctest run, not a program
                if name not in resolved:
                    resolved.append(name)
                continue
            options = name.split("|")
            found = [o for o in options if o in have]
            if found and found[0] not in resolved:
                resolved.append(found[0])
        return resolved

    def build(self, platform, targets):
        # A ctest run needs what its tests use: everything is built.
        programs = [t for t in targets if not t.startswith("ctest:")]
        target = ["--target"] + programs if len(programs) == len(targets) else []
        rc, out = run(["cmake", "--build", str(self.build_dir(platform)), "-j", str(self.jobs)] + target,
                      self.tree, 2400)
        return rc == 0, out

    def run_suite(self, platform, suite):
        bdir = self.build_dir(platform)
        # An end-to-end program runs the benchmarks whole: minutes, not seconds.
        e2e = suite.endswith("_e2e_tests")
        if suite.startswith("ctest:"):
            cmd = ["ctest", "--test-dir", str(bdir), "-R", suite[len("ctest:"):], "--output-on-failure",
                   "-j", str(min(3, self.jobs))]
            rc, out = run(cmd, bdir, 1800, dict(os.environ))
            if "No tests were found" in out:
                return "no tests", out
            return rc, out
        if platform == "tsan":
            # No address-space limit: the sanitizer's shadow memory needs more.
            flt, options = self.tsan_run()
            env = dict(os.environ, TSAN_OPTIONS=options, GTEST_FILTER=flt)
            return run([str(bdir / "tests" / suite)], bdir, 900, env)
        if platform == "asan":
            # The sanitizers' options as the tree's asan test preset gives them;
            # no address-space limit (the shadow memory needs more).
            env = dict(os.environ, **self.preset_env("asan"))
            return run([str(bdir / "tests" / suite)], bdir, 1800 if e2e else 600, env)
        if platform == "linux":
            cmd = [str(bdir / "tests" / suite)]
            timeout = 1200 if e2e else 180
            env = dict(os.environ)
        else:
            cmd = [str(self.tree / "scripts" / "wine-run.sh"), str(bdir / "tests" / (suite + ".exe"))]
            timeout = 2400 if e2e else 420
            env = dict(os.environ, WINEPREFIX=str(bdir / "wineprefix"))
        rc, out = run(cmd, bdir, timeout, env, limited=platform == "linux")
        return rc, out


def try_fault(worker: Worker, fault: Fault, platform: str, e2e: bool):
    rel, status = locate(worker.tree, fault)
    if rel is None:
        return status, ""
    fault.path = rel
    path = worker.tree / rel
    original = path.read_text()
    table = WIN32_SUITES if platform == "win32" else LINUX_SUITES
    if platform in ("tsan", "asan") and not worker.has_preset(platform):
        return "no %s preset" % platform, ""
    suites = fault.suites or suites_for(rel, table)
    stages = [("quick", suites)]
    if e2e and platform not in ("tsan", "asan"):
        stages.append(("e2e", suites_for(rel, E2E_SUITES)))
    try:
        path.write_text(original.replace(fault.find, fault.replace, 1))
        worker.configure(platform)
        for stage, names in stages:
            names = worker.resolve(platform, names)
            ok, out = worker.build(platform, names)
            if not ok:
                return "does not build", first_failure(out)
            for suite in names:
                rc, out = worker.run_suite(platform, suite)
                if rc == "no tests":
                    return "error", "%s: no test matches" % suite
                if rc == "timeout":
                    return "caught (%s)" % stage, "%s: hung" % suite
                if rc != 0:
                    return "caught (%s)" % stage, "%s: %s" % (suite, first_failure(out))
        return "SURVIVED", "ran " + ", ".join(worker.resolve(platform, n) and ", ".join(worker.resolve(platform, n))
                                              for _, n in stages)
    finally:
        path.write_text(original)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--src", default=str(ROOT), help="the tree to copy (its committed state)")
    ap.add_argument("--work", default="/tmp", help="where the copies go")
    ap.add_argument("--workers", type=int, default=2, help="faults at once (at most 2)")
    ap.add_argument("--jobs", type=int, default=4, help="build jobs per copy")
    ap.add_argument("--only", default="", help="comma-separated fault ids")
    ap.add_argument("--platform", choices=["linux", "win32", "tsan", "asan", "all"], default="all")
    ap.add_argument("--tsan-filter", default=TSAN_FILTER, help="the tests the ThreadSanitizer run keeps")
    ap.add_argument("--no-e2e", action="store_true", help="no second stage of end-to-end runs")
    ap.add_argument("--check", action="store_true", help="only locate each fault's code")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--fresh", action="store_true", help="new copies, not those of an earlier run")
    ap.add_argument("--report", default="", help="report file (default: SRC/build/mutate-report.md)")
    args = ap.parse_args()

    try:
        os.sched_setaffinity(0, CPUS & os.sched_getaffinity(0) or os.sched_getaffinity(0))
    except (AttributeError, OSError):
        pass

    faults = FAULTS
    if args.only:
        wanted = set(args.only.split(","))
        faults = [f for f in faults if f.id in wanted]
    jobs = []
    for f in faults:
        for p in f.platforms:
            if args.platform in ("all", p):
                jobs.append((f, p))

    if args.list:
        for f in faults:
            log("%-8s %-12s %s" % (f.id, "+".join(f.platforms), f.what))
        return 0

    src = Path(args.src).resolve()
    if args.check:
        bad = 0
        for f in faults:
            rel, status = locate(src, f)
            if rel is None:
                bad += 1
            log("%-8s %-10s %s" % (f.id, status if rel is None else "ok", rel or f.what))
        log("%d faults, %d not located" % (len(faults), bad))
        return 1 if bad else 0

    # One run at a time owns the copies.
    Path(args.work).mkdir(parents=True, exist_ok=True)
    run_lock = open(Path(args.work) / "mut-i24.lock", "w")
    try:
        fcntl.flock(run_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        log("another run uses the copies in %s; wait for it to end" % args.work)
        return 2

    workers = [Worker(i, src, args.work, args.jobs, any(p == "win32" for _, p in jobs))
               for i in range(max(1, min(2, args.workers)))]
    for w in workers:
        w.tsan_filter = args.tsan_filter
    for w in workers:
        w.prepare(args.fresh)

    todo = queue.Queue()
    for j in jobs:
        todo.put(j)
    results = []
    lock = threading.Lock()
    started = time.time()

    def work(w: Worker):
        while True:
            try:
                f, p = todo.get_nowait()
            except queue.Empty:
                return
            t0 = time.time()
            try:
                status, detail = try_fault(w, f, p, not args.no_e2e)
            except Exception as e:  # a broken copy: say so, go on
                status, detail = "error", str(e)[:300]
            with lock:
                results.append((f, p, status, detail))
                log("[%3d/%d] %-8s %-6s %-16s %5.0fs  %s  %s" % (len(results), len(jobs), f.id, p, status,
                                                               time.time() - t0, f.path, detail))

    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    order = {f.id: i for i, f in enumerate(FAULTS)}
    results.sort(key=lambda r: (order[r[0].id], r[1]))
    counted = [r for r in results if r[2].startswith("caught") or r[2] == "SURVIVED"]
    caught = [r for r in counted if r[2].startswith("caught")]
    lines = ["# Planted faults", "",
             "%d of %d planted faults caught (%d by the quick suites); %d stale or ambiguous, %d not built, "
             "%d errors; %.0f minutes." % (
                 len(caught), len(counted), sum(1 for r in caught if r[2] == "caught (quick)"),
                 sum(1 for r in results if r[2].startswith(("stale", "ambiguous"))),
                 sum(1 for r in results if r[2] == "does not build"),
                 sum(1 for r in results if r[2] == "error"), (time.time() - started) / 60), "",
             "| fault | platform | result | file | what | detail |", "|---|---|---|---|---|---|"]
    for f, p, status, detail in results:
        lines.append("| %s | %s | %s | %s | %s | %s |" % (f.id, p, status, f.path, f.what,
                                                         detail.replace("|", "\\|")))
    survivors = [r for r in results if r[2] == "SURVIVED"]
    lines += ["", "Survived: " + (", ".join("%s (%s)" % (r[0].id, r[1]) for r in survivors) or "none")]
    report = "\n".join(lines) + "\n"
    out = Path(args.report) if args.report else src / "build" / "mutate-report.md"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(report)
    log("")
    log(report)
    log("report: %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
