// The single-instance mark, the locks between processes and the firewall's registry
// switches on Win32.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/os/os.h"

namespace pl {
namespace {

std::string unique_name(const char* what) {
  return std::string("Global\\LumdraPelarinTest-") + what + "-" + std::to_string(os::process_id());
}

// A mutex made by someone else first, with the given owner.
base::UniqueHandle make_mutex(const std::string& name, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (sddl) {
    EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd,
                                                                       nullptr));
  }
  base::UniqueLocal owner(sd);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  return base::UniqueHandle(::CreateMutexW(sd ? &sa : nullptr, FALSE, base::widen(name).c_str()));
}

TEST(SingleInstance, TheSecondClaimOfAGuardIsRefused) {
  const std::string name = unique_name("twice");
  EXPECT_TRUE(os::claim_single_instance(name));
  EXPECT_FALSE(os::claim_single_instance(name));
  EXPECT_FALSE(os::claim_single_instance(name));
}

TEST(SingleInstance, ANameTakenByAnyoneElseDoesNotStopTheGuard) {
  struct Case {
    const char* what;
    const wchar_t* sddl;
    bool runs;
  };
  const Case cases[] = {
      {"everyone", L"O:WDD:(A;;GA;;;WD)", true},
      {"user", L"O:BUD:(A;;GA;;;WD)", true},
      {"default", nullptr, true},  // no owner at all under Wine
      {"system", L"O:SYD:(A;;GA;;;WD)", false},
      {"admins", L"O:BAD:(A;;GA;;;WD)", false},
  };
  for (const Case& c : cases) {
    const std::string name = unique_name(c.what);
    base::UniqueHandle first = make_mutex(name, c.sddl);
    ASSERT_TRUE(first) << c.what;
    EXPECT_EQ(os::claim_single_instance(name), c.runs) << c.what;
  }
}

// One holder at a time across threads (and so processes); a name that someone other than
// SYSTEM or the Administrators made is passed by, held by whoever made it or not.
TEST(MachineLock, OneHolderAtATimeAndASquatterIsPassedBy) {
  const std::string name = unique_name("lock");
  std::optional<os::MachineLock> first(std::in_place, name, std::chrono::milliseconds(0));
  EXPECT_EQ(first->state(), os::MachineLock::State::held);
  std::thread([&] {
    const os::MachineLock second(name, std::chrono::milliseconds(50));
    EXPECT_EQ(second.state(), os::MachineLock::State::busy);
  }).join();
  first.reset();
  std::thread([&] {
    const os::MachineLock again(name, std::chrono::milliseconds(50));
    EXPECT_EQ(again.state(), os::MachineLock::State::held);
  }).join();

  for (const wchar_t* sddl : {L"O:WDD:(A;;GA;;;WD)", L"O:BUD:(A;;GA;;;WD)"}) {
    const std::string squatted = unique_name("squatted");
    base::UniqueHandle theirs = make_mutex(squatted, sddl);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(::WaitForSingleObject(theirs.get(), 0), WAIT_OBJECT_0);  // and they hold it
    const os::MachineLock mine(squatted, std::chrono::milliseconds(50));
    EXPECT_EQ(mine.state(), os::MachineLock::State::unavailable);
    ::ReleaseMutex(theirs.get());
  }
}

// Sets EnableFirewall under a key for the life of the object, then puts back what was there.
class RegValue {
 public:
  RegValue(std::wstring key, DWORD type, std::wstring data) : key_(std::move(key)) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    key_handle_.reset(k);
    created_ = disposition == REG_CREATED_NEW_KEY;
    DWORD size = sizeof old_;
    had_ =
        ::RegQueryValueExW(k, L"EnableFirewall", nullptr, &old_type_, old_, &size) == ERROR_SUCCESS;
    old_size_ = size;
    if (type == REG_DWORD) {
      const DWORD v = std::stoul(data);
      ::RegSetValueExW(k, L"EnableFirewall", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                       sizeof v);
    } else {
      ::RegSetValueExW(k, L"EnableFirewall", 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                       DWORD((data.size() + 1) * sizeof(wchar_t)));
    }
  }
  ~RegValue() {
    if (had_)
      ::RegSetValueExW(key_handle_.get(), L"EnableFirewall", 0, old_type_, old_, old_size_);
    else
      ::RegDeleteValueW(key_handle_.get(), L"EnableFirewall");
    key_handle_.reset();
    if (created_) ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), KEY_WOW64_64KEY, 0);
  }
  RegValue(const RegValue&) = delete;
  RegValue& operator=(const RegValue&) = delete;

 private:
  std::wstring key_;
  base::UniqueKey key_handle_;
  bool created_ = false, had_ = false;
  DWORD old_type_ = 0, old_size_ = 0;
  BYTE old_[256] = {};
};

TEST(FirewallStateWin, PolicyValuesComeFirstAndMissingOnesCountAsOn) {
  const std::wstring policy = L"SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\";
  const std::wstring local =
      L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
  {
    RegValue a(policy + L"PublicProfile", REG_DWORD, L"0");
    RegValue b(local + L"PublicProfile", REG_DWORD, L"1");
    RegValue c(local + L"DomainProfile", REG_DWORD, L"0");
    RegValue d(policy + L"StandardProfile", REG_SZ, L"1");  // not a number: the next place
    RegValue e(local + L"StandardProfile", REG_DWORD, L"2");
    const std::vector<std::pair<std::string, bool>> expected = {
        {"網域", false}, {"私人", true}, {"公用", false}};
    EXPECT_EQ(firewall_state().profiles, expected);
    EXPECT_EQ(os::read_hklm_dword(
                  "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy"
                  "\\StandardProfile",
                  "EnableFirewall"),
              2u);
  }
  {
    RegValue d(policy + L"StandardProfile", REG_SZ, L"1");
    RegValue e(local + L"StandardProfile", REG_DWORD, L"0");
    EXPECT_EQ(firewall_state().profiles.at(1), std::make_pair(std::string("私人"), false));
  }
}

// Group policy today writes the private profile's switch under PrivateProfile, the older
// templates under StandardProfile: either one switched off turns the profile off, and
// either one comes before the local setting.
TEST(FirewallStateWin, EitherPolicyKeyOfThePrivateProfileCounts) {
  const std::wstring policy = L"SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\";
  const std::wstring local =
      L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
  struct Case {
    std::optional<int> private_policy, standard_policy, local;
    bool on;
  };
  const Case cases[] = {
      {0, std::nullopt, 1, false},
      {0, 1, 1, false},
      {1, 0, 1, false},
      {1, std::nullopt, 0, true},
      {1, 1, 0, true},
      {std::nullopt, 1, 0, true},
      {std::nullopt, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    std::optional<RegValue> values[3];
    const std::pair<std::wstring, std::optional<int>> places[] = {
        {policy + L"PrivateProfile", c.private_policy},
        {policy + L"StandardProfile", c.standard_policy},
        {local + L"StandardProfile", c.local}};
    for (std::size_t i = 0; i < 3; ++i) {
      if (places[i].second)
        values[i].emplace(places[i].first, REG_DWORD, std::to_wstring(*places[i].second));
    }
    EXPECT_EQ(firewall_state().profiles.at(1), std::make_pair(std::string("私人"), c.on))
        << c.private_policy.value_or(-1) << " " << c.standard_policy.value_or(-1) << " "
        << c.local.value_or(-1);
  }
}

}  // namespace
}  // namespace pl
