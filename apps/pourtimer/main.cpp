// pourtimer: writes the same 107,646,000-byte file of numbers by four methods,
// times each and checks every output against "correct_file.txt".
#include "apps/common/ProgramShell.h"
#include "apps/pourtimer/Benchmark.h"

using namespace Brimsels;

int main(int argc, char** argv) { return RunProgram(argc, argv, PourTimerBody); }
