// gulptimer: reads "correct_file.txt" by three methods, times each and checks
// the sum of its numbers.
#include "apps/common/ProgramShell.h"
#include "apps/gulptimer/Benchmark.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, GulpTimerBody); }
