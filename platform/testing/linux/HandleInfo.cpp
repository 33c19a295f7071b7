// What the test programs remember of each CreateFileA call: the arguments
// per handle, and the last call of the process. A fixed table indexed by the
// descriptor, the size of the back end's; handles beyond it are not remembered.
#include <pthread.h>

#include <mutex>

#include <Brimsels/platform/linux/Seam.h>

namespace Brimsels {

namespace {

constexpr int32_t kTrackedHandles = 4096;

// Invariant: GInfo[H] is valid exactly while GKnown[H] is true, and every
// access to them and to GLastCall holds GLock.
std::mutex GLock;
// Held across fork by the forking thread, so that no other thread holds it
// then: a child forked while another thread notes a call finds it free.
[[maybe_unused]] const bool GLockWatchesForks = pthread_atfork([] { GLock.lock(); }, [] { GLock.unlock(); }, [] { GLock.unlock(); }) == 0;
TCreateFileCall GInfo[kTrackedHandles];
bool GKnown[kTrackedHandles];
TCreateFileCall GLastCall;

bool Tracked(HANDLE Handle) { return Handle >= 0 && Handle < kTrackedHandles; }

}  // namespace

void Win32::NoteCreateFile(const TCreateFileCall& Call) {
  std::lock_guard<std::mutex> Lock(GLock);
  GLastCall = Call;
  if (!Tracked(Call.Result)) return;
  GInfo[Call.Result] = Call;
  GKnown[Call.Result] = true;
}

void Win32::NoteHandleForgotten(HANDLE Handle) {
  if (!Tracked(Handle)) return;
  std::lock_guard<std::mutex> Lock(GLock);
  GKnown[Handle] = false;
  GInfo[Handle] = TCreateFileCall{};
}

bool QueryHandleInfo(HANDLE Handle, TCreateFileCall& Info) {
  if (!Tracked(Handle)) return false;
  std::lock_guard<std::mutex> Lock(GLock);
  if (!GKnown[Handle]) return false;
  Info = GInfo[Handle];
  return true;
}

TCreateFileCall LastCreateFileCall() {
  std::lock_guard<std::mutex> Lock(GLock);
  return GLastCall;
}

}  // namespace Brimsels
