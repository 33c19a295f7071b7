// The main routine that both programs share: the body runs protected, an
// escaping exception is reported on one line, and the program waits for Enter
// unless its first argument is "-nowait".
#pragma once

// Runs Body. An exception that escapes it ends it and is reported as
// "<class name>: <message>" with one line end. Then, unless argv[1] is exactly
// "-nowait", writes an empty line and "Press Enter to quit" and reads one line
// of standard input (end of input counts as that line). Always returns 0, the
// exit status; nothing escapes.
int RunProgram(int argc, char** argv, void (*Body)()) noexcept;
