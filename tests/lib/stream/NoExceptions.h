// The part of the face's tests that is built without exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

// The code of lines(Name, lf, Ec) on a file that is not there.
std::error_code NoExceptionsOpenMissing(const std::string& Name);
// Writes Rows rows "N\r\n" through a cursor, left to the writer's destructor,
// then sums them through lines(); the first failure, or none.
std::error_code NoExceptionsRoundTrip(const std::string& Name, int32_t Rows, int64_t& Sum);
