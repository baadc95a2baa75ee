// What safe mode with networking starts, against Wine's real registry, whose own list holds
// none of the system's protection.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf.h"
#include "pl_core/paths.h"
#include "pl_core/pl_core.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

const std::wstring SERVICES = L"SYSTEM\\CurrentControlSet\\Services\\";
const std::wstring NETWORK = L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Network\\";

void make_key(const std::wstring& path, const wchar_t* group = nullptr) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (group)
    ::RegSetValueExW(key, L"Group", 0, REG_SZ, reinterpret_cast<const BYTE*>(group),
                     DWORD((::wcslen(group) + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

bool key_exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(key);
  return true;
}

// The protection's service keys as the test makes them: MpsSvc in a group that Network
// lists, mpsdrv listed by its own name, BFE not listed at all.
struct SafeBootWin : ::testing::Test {
  test::TempProgramData data;
  void SetUp() override {
    std::filesystem::create_directories(app_dir());
    clean_up();
    make_key(SERVICES + L"BFE");
    make_key(SERVICES + L"MpsSvc", L"PelarinTestGroup");
    make_key(SERVICES + L"mpsdrv");
    make_key(NETWORK + L"PelarinTestGroup");
    make_key(NETWORK + L"mpsdrv");
  }
  void TearDown() override { clean_up(); }
  static void clean_up() {
    for (const wchar_t* name : {L"BFE", L"MpsSvc", L"mpsdrv"}) {
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (SERVICES + name).c_str());
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (NETWORK + name).c_str());
    }
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (NETWORK + L"PelarinTestGroup").c_str());
  }
};

TEST_F(SafeBootWin, OnlyTheUnlistedOneIsAddedAndOnlyItRemoved) {
  ASSERT_EQ(os::service_group("MpsSvc"), std::optional<std::string>("PelarinTestGroup"));
  EXPECT_EQ(os::service_group("BFE"), std::nullopt);
  EXPECT_EQ(os::service_group("NoSuchServiceHere"), std::nullopt);

  list_protection(system_seams().services);

  EXPECT_TRUE(key_exists(NETWORK + L"BFE"));
  EXPECT_FALSE(key_exists(NETWORK + L"MpsSvc"));
  EXPECT_EQ(test::read_bytes(safe_boot_record_path()), R"({"added":["BFE"]})");

  std::vector<std::string> lines;
  unlist_protection([&](const std::string& m, Tag) { lines.push_back(m); },
                    system_seams().services);

  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(key_exists(NETWORK + L"BFE"));
  EXPECT_TRUE(key_exists(NETWORK + L"mpsdrv"));  // there before: never touched
  EXPECT_TRUE(key_exists(NETWORK + L"PelarinTestGroup"));
}

}  // namespace
}  // namespace pl
