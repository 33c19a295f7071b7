// What each of the two libraries exports when it is built shared: BRIMSELS_API
// marks the declarations of libbrimsels, BRIMSELS_PLATFORM_API those of
// libbrimsels_platform. Everything else of a shared library stays inside it.
// On ELF systems the marks give default visibility (the libraries are built
// with hidden visibility); on Windows a library exports what it marks while
// it is built and a program using its DLL (BRIMSELS_SHARED) imports it. A
// static library needs no marks on Windows.
#pragma once

#if defined(_WIN32)
#if defined(BRIMSELS_BUILDING_LIB)
#define BRIMSELS_API __declspec(dllexport)
#elif defined(BRIMSELS_SHARED)
#define BRIMSELS_API __declspec(dllimport)
#else
#define BRIMSELS_API
#endif
#if defined(BRIMSELS_BUILDING_PLATFORM)
#define BRIMSELS_PLATFORM_API __declspec(dllexport)
#elif defined(BRIMSELS_SHARED)
#define BRIMSELS_PLATFORM_API __declspec(dllimport)
#else
#define BRIMSELS_PLATFORM_API
#endif
#elif defined(__GNUC__)
#define BRIMSELS_API __attribute__((visibility("default")))
#define BRIMSELS_PLATFORM_API __attribute__((visibility("default")))
#else
#define BRIMSELS_API
#define BRIMSELS_PLATFORM_API
#endif
