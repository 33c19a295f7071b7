# Compiles SOURCE at -O2 and lists its symbols: a step of the line iterator
# (operator++, operator*, the comparison with the end, Step, NextWindow)
# found there as a function of its own fails the check.
execute_process(COMMAND "${CXX}" -std=c++20 -O2 -I "${INCLUDE}" -c "${SOURCE}" -o "${OBJECT}"
  RESULT_VARIABLE built ERROR_VARIABLE errors)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the large unit does not build:\n${errors}")
endif()
execute_process(COMMAND "${NM}" -C "${OBJECT}" OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECT}")
endif()
string(REGEX MATCHALL "[^\n]*line_range::iterator::(operator\\+\\+|operator\\*|operator==|Step|NextWindow|Window|Pair)[^\n]*" outlined "${symbols}")
if(outlined)
  string(REPLACE ";" "\n" outlined "${outlined}")
  message(FATAL_ERROR "steps of the line iterator left out of line:\n${outlined}")
endif()
message(STATUS "no step of the line iterator is out of line")
