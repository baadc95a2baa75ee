// The loader hooks of src/base/system_dll_win32.cpp on their failure paths, through real
// delay-loaded calls (tests/win/*.def): the program ends with the loader's own code.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/system_dll.h"

extern "C" int pl_absent_call();       // of pl_absent.dll, which exists nowhere
extern "C" int PlAbsentFromVersion();  // said to be version.dll's, which has no such function

namespace base {
namespace {

// In a window station that nobody sees, as the guard's as SYSTEM: the failure then ends
// the process with no message box waiting for a click.
void away_from_the_desktop() {
  ::SetProcessWindowStation(::CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr));
}

TEST(SystemDll, AnAbsentDllEndsTheProgramWithTheLoadersCode) {
  EXPECT_EXIT(
      {
        away_from_the_desktop();
        pl_absent_call();
        ::ExitProcess(0);
      },
      ::testing::ExitedWithCode(ERROR_MOD_NOT_FOUND), "");
}

TEST(SystemDll, AnAbsentFunctionEndsTheProgramWithTheLoadersCode) {
  EXPECT_EXIT(
      {
        away_from_the_desktop();
        PlAbsentFromVersion();
        ::ExitProcess(0);
      },
      ::testing::ExitedWithCode(ERROR_PROC_NOT_FOUND), "");
}

TEST(SystemDll, ExplicitLoadsComeFromTheSystemFolder) {
  wchar_t system[MAX_PATH], loaded[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(::GetModuleFileNameW(system_dll("Msftedit.dll"), loaded, MAX_PATH), n);
  EXPECT_EQ(::CompareStringOrdinal(system, n, loaded, n, TRUE), CSTR_EQUAL) << loaded;
}

}  // namespace
}  // namespace base
