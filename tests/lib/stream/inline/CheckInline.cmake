# Compiles SOURCE at -O2 and lists its symbols: a step of the line iterator
# (operator++, operator*, the comparison with the end, Step, NextWindow) or
# its destructor (with Resume) found there as a function of its own fails the
# check. A destructor out of line, called from the loop's cleanup, takes the
# iterator's address and keeps the walk's fields in memory at every step.
execute_process(COMMAND "${CXX}" -std=c++20 -O2 -I "${INCLUDE}" -c "${SOURCE}" -o "${OBJECT}"
  RESULT_VARIABLE built ERROR_VARIABLE errors)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the large unit does not build:\n${errors}")
endif()
execute_process(COMMAND "${NM}" -C "${OBJECT}" OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECT}")
endif()
string(REGEX MATCHALL "[^\n]*line_range::iterator::(operator\\+\\+|operator\\*|operator==|Step|NextWindow|Window|Pair|~iterator|Resume)[^\n]*" outlined "${symbols}")
if(outlined)
  string(REPLACE ";" "\n" outlined "${outlined}")
  message(FATAL_ERROR "steps or the destructor of the line iterator left out of line:\n${outlined}")
endif()
message(STATUS "no step of the line iterator, nor its destructor, is out of line")
