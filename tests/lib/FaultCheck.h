// What the fault tests compare: an exception taken apart into its class name,
// message and error code, and the exact text of the last-OS-error exception.
#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "platform/SysUtils.h"

struct TRaised {
  std::string Class;    // empty: nothing was raised
  std::string Message;
  DWORD Code = 0;       // EOSError's code; 0 for other classes

  bool Any() const { return !Class.empty(); }
};

inline std::ostream& operator<<(std::ostream& Os, const TRaised& R) {
  return Os << (R.Any() ? R.Class + ": " + R.Message : std::string("nothing raised"));
}

// Runs Action and reports what it raised. Anything that is not one of the
// system's exceptions shows as the class "foreign".
template <typename TAction>
TRaised Catch(TAction&& Action) {
  try {
    Action();
  } catch (const EOSError& E) {
    return {E.ClassName(), E.Message(), E.ErrorCode};
  } catch (const Exception& E) {
    return {E.ClassName(), E.Message(), 0};
  } catch (const std::exception& E) {
    return {"foreign", E.what(), 0};
  }
  return {};
}

// The message of the last-OS-error exception for Code.
inline std::string OSErrorText(DWORD Code) {
  return Format("System Error. Code: %d.\r%s", {Code, SysErrorMessage(Code)});
}
