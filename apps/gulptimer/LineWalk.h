// The line walk of the in-place reading methods: finds the lines of a run of
// bytes, frames each as a counted string by writing its length into the byte
// in front of it, and adds up what CountedStrToInt makes of them.
#pragma once

#include <cstdint>

// Lines are runs of bytes other than CR and LF; any run of CR and LF bytes
// ends a line and is skipped. The byte in front of P must be writable: a line
// that starts at P gets its length byte there. A line that reaches End is
// taken whole when Last is true, and otherwise left unread for the caller to
// carry in front of more data. No byte at or after End is read.
//
// Returns where the unread bytes begin: End, or the start of the line left
// unread. Returns nullptr when a line longer than 255 characters (more than a
// length byte can count) ended the walk; Sum then holds the lines before it.
//
// The walk is compiled once, in LineWalk.cpp, so that the reading methods and
// the benchmark's in-memory floor run the same machine code: inlined into
// each caller it came out as much as 13 % apart between callers, from register
// allocation and block layout alone.
//
// Where the CPU has them (BMI1 and BMI2; the 64-bit build only), the
// walk runs a build of itself for those instructions, chosen at the first
// call; elsewhere the portable walk.
uint8_t* WalkLines(uint8_t* P, uint8_t* End, bool Last, int64_t& Sum);

enum class TLineWalk { Portable, Bmi };

// Whether this CPU (and build) can run Walk; the portable walk always.
bool LineWalkAvailable(TLineWalk Walk);
// The walk WalkLines runs now.
TLineWalk CurrentLineWalk();
// For tests and measurements: WalkLines runs Walk from now on, where it is
// available (else the one it would choose); ChooseLineWalk goes back to the
// choice by the CPU.
void ForceLineWalk(TLineWalk Walk);
void ChooseLineWalk();
const char* LineWalkName(TLineWalk Walk);
