#include "pl_core/enforcement/self_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local_clock.h"

namespace pl {
namespace {

const std::vector<std::string> EXPECTED = {
    "  ✔ 時段「8-12, 13:30-21」解析正確",
    "  ✔ 全形符號「9～22」看得懂",
    "  ✔ 空白＝整天不能上網、「全天」＝0-24",
    "  ✔ 跨半夜、超過 24 點、看不懂的格式都擋下",
    "  ✔ 重疊的時段會合併",
    "  ✔ 時段轉回文字",
    "  ✔ 星期一 17:00（16-21 內）→ 可上網",
    "  ✔ 星期一 22:00 → 斷網",
    "  ✔ 下一次改變＝今天 21:00",
    "  ✔ 晚上斷網後，下一次恢復＝明天 16:00",
    "  ✔ 結論文字：「明天 16:00 恢復上網」",
    "  ✔ 手動斷網（不限時）蓋過時段",
    "  ✔ 暫時開放 30 分鐘蓋過時段",
    "  ✔ 暫時開放到期自動清掉",
    "  ✔ 停用時永遠可上網",
    "  ✔ 全週全天可上網 → 不會有下一次改變",
    "  ✔ 管理密碼比對",
    "  ✔ 排程：SYSTEM 身分、開機啟動、不限時間、不重複開",
    "  ✔ 斷網範圍不含區網位址（10／172.16／192.168／127）",
};

TEST(SelfCheck, AllNineteenCoreChecksPassInOrder) {
  const auto [ok, lines] = self_check();
  EXPECT_EQ(lines, EXPECTED);
  EXPECT_TRUE(ok);
}

// The fixed Monday is local wall-clock time, so the checks hold in every zone.
TEST(SelfCheck, PassesInOtherTimeZones) {
  for (const char* zone : {"CST-8", "EST5EDT"}) {
    test::ScopedTimeZone scope(zone);
    const auto [ok, lines] = self_check();
    EXPECT_TRUE(ok) << zone;
    EXPECT_EQ(lines, EXPECTED) << zone;
  }
}

}  // namespace
}  // namespace pl
