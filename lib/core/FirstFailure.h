// Teardown that releases everything, then raises the first failure: each step
// runs whatever the steps before it raised, the first failure is kept (it is
// the cause; a later one is most often the same fault met again), and Raise
// passes it on once nothing is left to release.
#pragma once

#include <exception>

namespace Brimsels {

class TFirstFailure final {
 public:
  // Runs Step; a failure it raises is kept when it is the first.
  template <class TStep>
  void Run(TStep&& Step) noexcept {
    try {
      Step();
    } catch (...) {
      if (!FFailure) FFailure = std::current_exception();
    }
  }

  bool Failed() const { return static_cast<bool>(FFailure); }

  // Raises the kept failure, if there is one.
  void Raise() const {
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  std::exception_ptr FFailure;  // the first failure; null: none yet
};

}  // namespace Brimsels
