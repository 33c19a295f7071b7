// The one way the tests take apart what an action raised: its class name,
// message and error code, and "<class>: <message>" as a text to compare.
#pragma once

#include <exception>
#include <ostream>
#include <string>

#include <Brimsels/platform/SysUtils.h>

using namespace Brimsels::Win32;
using Brimsels::EOSError;
using Brimsels::Exception;

struct TRaised {
  std::string Class;    // empty: nothing was raised
  std::string Message;
  DWORD Code = 0;       // EOSError's code; 0 for other classes

  bool Any() const { return !Class.empty(); }
  // "<class>: <message>", or "nothing raised".
  std::string Text() const { return Any() ? Class + ": " + Message : std::string("nothing raised"); }
};

inline std::ostream& operator<<(std::ostream& Os, const TRaised& R) { return Os << R.Text(); }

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

// Catch(Action).Text(): what a table of cases compares.
template <typename TAction>
std::string Raised(TAction&& Action) {
  return Catch(static_cast<TAction&&>(Action)).Text();
}
