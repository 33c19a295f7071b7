/*
 * Builds the description from /proc, uname and sysconf, one text line per fact. A CPU or file
 * system that is not found is reported as unknown, and the kernel line is left out when uname
 * fails.
 */
#include "bench/MachineInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string CpuModel() {
  std::ifstream F("/proc/cpuinfo");
  std::string Line;
  while (std::getline(F, Line)) {
    if (Line.rfind("model name", 0) == 0) {
      const size_t Colon = Line.find(':');
      if (Colon != std::string::npos) return Line.substr(Line.find_first_not_of(' ', Colon + 1));
    }
  }
  return "unknown CPU";
}

// The mount whose point is the longest prefix of Path.
std::string FileSystemOf(const std::string& Path) {
  std::ifstream F("/proc/self/mounts");
  std::string Line, Best, BestPoint;
  while (std::getline(F, Line)) {
    std::istringstream S(Line);
    std::string Device, Point, Type;
    S >> Device >> Point >> Type;
    // The match must end at a slash or at the end of Path, so /home does not hold /homework; the
    // root point is exempt, being itself the slash.
    const bool Prefix = Path.compare(0, Point.size(), Point) == 0 &&
                        (Path.size() == Point.size() || Point == "/" || Path[Point.size()] == '/');
    // On equal length the later entry wins, as a later mount on the same point hides the earlier
    // one.
    if (Prefix && Point.size() >= BestPoint.size()) {
      BestPoint = Point;
      Best = Type + " on " + Device + " (mounted at " + Point + ")";
    }
  }
  return Best.empty() ? "unknown file system" : Best;
}

}  // namespace

std::vector<std::string> DescribeMachine(const std::string& Folder) {
  std::vector<std::string> Lines;
  Lines.push_back("CPU: " + CpuModel() + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online");
  utsname U{};
  if (uname(&U) == 0) Lines.push_back(std::string("kernel: ") + U.sysname + " " + U.release);
  char Real[PATH_MAX];
  // Mount points are absolute, so a relative folder such as "." is resolved before prefixes are
  // compared.
  const std::string Path = realpath(Folder.c_str(), Real) != nullptr ? std::string(Real) : Folder;
  Lines.push_back("file system: " + FileSystemOf(Path) + ", work folder " + Path);
  return Lines;
}
