// The language the C++ face needs: C++20 (concepts, std::span, ranges).
// Every header of the face includes this one first, so that an older
// standard stops the build here with one message rather than with many from
// deep inside the headers.
#pragma once

#if !(__cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L))
#error "Brimsels needs C++20: compile with -std=c++20 (or /std:c++20) or later"
// The preprocessor goes on after an #error; a missing header stops it.
#include <Brimsels needs C++20>
#endif
