// The manifest a built program carries (its resource 1 of type RT_MANIFEST),
// read from the program file as data.
#pragma once

#include <windows.h>

#include <string>

// The manifest's text; "" when the program has none or cannot be loaded.
inline std::string ProgramManifest(const char* Program) {
  const HMODULE Module = LoadLibraryExA(Program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (Module == nullptr) return "";
  std::string Text;
  if (const HRSRC Found = FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    if (const HGLOBAL Loaded = LoadResource(Module, Found))
      Text.assign(static_cast<const char*>(LockResource(Loaded)), SizeofResource(Module, Found));
  }
  FreeLibrary(Module);
  return Text;
}

// What each program's manifest must say, written out: run as the user who
// starts it, Vista and every release since, long paths.
inline const char* const kManifestMust[] = {
    "level=\"asInvoker\"",
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
};
