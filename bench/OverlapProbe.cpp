#include "bench/OverlapProbe.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/Clock.h"
#include "bench/Content.h"
#include "bench/StoreLoop.h"
#include <Brimsels/core/CachedFileWriter.h>
#include <Brimsels/platform/testing/IoBackend.h>

using namespace Brimsels;

namespace {

struct TFlushTimes {
  std::vector<double> FlushUs;  // each Flush call but the final one
  std::vector<double> FillUs;   // the filling of each block, padding included
  double TotalMs = 0;
};

double Percentile(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t I = static_cast<size_t>(P * static_cast<double>(V.size() - 1) + 0.5);
  return V[I];
}

// Writes the content through a file writer; each block's filling is padded to
// at least PadUs microseconds.
TFlushTimes WriteTimed(const std::string& Name, bool Async, double PadUs) {
  TFlushTimes T;
  T.FlushUs.reserve(512);
  T.FillUs.reserve(512);
  const int64_t PadNs = static_cast<int64_t>(PadUs * 1000);
  const int64_t Start = NowNs();
  TCachedFileWriter W;
  W.Open(Name, Async);
  try {
    int64_t FillStart = NowNs();
    W.Cursor = StoreContent(W.Cursor, W.Remaining, [&](uint8_t* Cursor, int32_t Remaining) {
      while (NowNs() - FillStart < PadNs) {
      }
      const int64_t T0 = NowNs();
      T.FillUs.push_back(static_cast<double>(T0 - FillStart) / 1e3);
      W.Cursor = Cursor;
      W.Remaining = Remaining;
      W.Flush();
      FillStart = NowNs();
      T.FlushUs.push_back(static_cast<double>(FillStart - T0) / 1e3);
      return TStoreCursor{W.Cursor, W.Remaining};
    });
    // StoreContent kept the room left in its own copy; the final flush needs it.
    W.Remaining = static_cast<int32_t>(W.Block.Data + W.Block.Size - W.Cursor);
  } catch (...) {
    W.Done();
    throw;
  }
  W.Done();
  T.TotalMs = static_cast<double>(NowNs() - Start) / 1e6;
  return T;
}

TJobOutcome ProbeCase(const std::string& Name, bool Async, double PadUs) {
  TJobOutcome R;
  const TFlushTimes T = WriteTimed(Name, Async, PadUs);
  const std::string Check = CheckWrittenFile(Name);
  unlink(Name.c_str());
  R.Ok = Check.empty();
  char Buf[240];
  std::snprintf(Buf, sizeof(Buf),
                "%zu flushes: median %.1f us, p90 %.1f us, max %.1f us; filling a block: median %.1f us; "
                "total %.1f ms; back end %s%s%s",
                T.FlushUs.size(), Percentile(T.FlushUs, 0.5), Percentile(T.FlushUs, 0.9),
                Percentile(T.FlushUs, 1.0), Percentile(T.FillUs, 0.5), T.TotalMs,
                IoBackendName(CurrentIoBackend()), R.Ok ? "" : "; ", Check.c_str());
  R.SetDetail(Buf);
  R.Value = static_cast<int64_t>(Percentile(T.FlushUs, 0.5) * 1000);  // ns
  return R;
}

}  // namespace

std::vector<TProbeCase> RunOverlapProbe(const std::string& OutputName) {
  std::vector<TProbeCase> Cases;
  auto Run = [&](const std::string& Title, bool Async, double PadUs) {
    const TChildResult C = RunInChild([&] { return ProbeCase(OutputName, Async, PadUs); });
    Cases.push_back({Title, C.Outcome.Detail, C.Outcome.Ok});
    return static_cast<double>(C.Outcome.Value) / 1e3;
  };
  // Without a worker a flush is the write of one block: that is the time a
  // block takes to write.
  const double WriteUs = Run("no worker (each flush writes its block)", false, 0);
  Run("worker, filled by the cursor stores", true, 0);
  const double Pad = std::max(2 * WriteUs, 100.0);
  char Title[128];
  std::snprintf(Title, sizeof(Title), "worker, each block's filling padded to %.0f us (2 x one block's write)", Pad);
  Run(Title, true, Pad);
  return Cases;
}
