/*
 * Runs the schedule, override, password, task and address-range functions on fixed examples, and
 * returns one overall result with a line of text for each example. The times are fixed local
 * dates, so the day it runs on does not matter. One Config is carried through the schedule and
 * override checks and changed on the way, so their order matters.
 */
#include "pl_core/enforcement/self_check.h"

#include <ctime>
#include <string_view>

#include "pl_core/enforcement/firewall.h"
#include "pl_core/enforcement/install.h"
#include "pl_core/local_time.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/day_text.h"
#include "pl_core/policy/sentence.h"
#include "pl_core/text_codec.h"

namespace pl {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string without(std::string text, std::string_view part) {
  // Searches from the start again after each erasure. The part must not be empty: an empty one is
  // found at 0 for ever and nothing is erased.
  for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

}  // namespace

std::pair<bool, std::vector<std::string>> self_check() {
  bool ok = true;
  std::vector<std::string> lines;
  // A failed check only lowers the result and adds its line; the later ones still run, and none of
  // them can raise it again.
  const auto chk = [&](bool cond, std::string_view msg) {
    ok = ok && cond;
    lines.push_back((cond ? "  ✔ " : "  🚨 ") + std::string(msg));
  };

  const double mon17 = local_epoch(2026, 11, 9, 17, 0);
  const double mon22 = local_epoch(2026, 11, 9, 22, 0);
  Config cfg = default_cfg();
  cfg.enabled = true;

  // Slots are minutes from midnight: 13:30 is 13 * 60 + 30 = 810, and 21 is 1260.
  chk(parse_day("8-12, 13:30-21") ==
          std::pair<std::optional<DaySlots>, std::string>(DaySlots{{480, 720}, {810, 1260}}, ""),
      "時段「8-12, 13:30-21」解析正確");
  chk(parse_day("9～22").first == DaySlots{{540, 1320}}, "全形符號「9～22」看得懂");
  // An empty list of slots is a valid day without internet, unlike the missing value that
  // unreadable text gives.
  chk(parse_day("").first == DaySlots{} && parse_day("全天").first == DaySlots{{0, 1440}},
      "空白＝整天不能上網、「全天」＝0-24");
  chk(!parse_day("21-8").first && !parse_day("25-26").first && !parse_day("八點").first,
      "跨半夜、超過 24 點、看不懂的格式都擋下");
  // 480-720 and 660-840 share the hour from 660 to 720, so they become one slot.
  chk(parse_day("8-12,11-14").first == DaySlots{{480, 840}}, "重疊的時段會合併");
  chk(day_text({{480, 720}, {810, 1260}}) == "8-12, 13:30-21" && day_text({{0, 1440}}) == "全天",
      "時段轉回文字");
  chk(decide(cfg, mon17) == Decision{false, Reason::schedule_allow},
      "星期一 17:00（16-21 內）→ 可上網");
  chk(decide(cfg, mon22) == Decision{true, Reason::schedule_block}, "星期一 22:00 → 斷網");
  chk(next_change(cfg, mon17) == std::int64_t(local_epoch(2026, 11, 9, 21, 0)),
      "下一次改變＝今天 21:00");
  chk(next_change(cfg, mon22) == std::int64_t(local_epoch(2026, 11, 10, 16, 0)),
      "晚上斷網後，下一次恢復＝明天 16:00");
  chk(contains(verdict(cfg, mon22).text, "明天 16:00 恢復上網"),
      "結論文字：「明天 16:00 恢復上網」");

  cfg.override = Override{"block", 0};
  chk(decide(cfg, mon17) == Decision{true, Reason::manual_block}, "手動斷網（不限時）蓋過時段");
  cfg.override = Override{"allow", mon22 + 1800};
  chk(decide(cfg, mon22) == Decision{false, Reason::temp_allow}, "暫時開放 30 分鐘蓋過時段");
  // The first call comes 1800 seconds before the override ends and must leave it alone; the second
  // comes one second after the end and must clear it.
  const bool early = clean_override(cfg, mon22);
  const bool expired = clean_override(cfg, mon22 + 1801);
  chk(!early && expired && !cfg.override, "暫時開放到期自動清掉");

  cfg.enabled = false;
  chk(decide(cfg, mon22) == Decision{false, Reason::off} && !next_change(cfg, mon22),
      "停用時永遠可上網");
  cfg.week.fill({{0, 1440}});
  // Enabled again first, because a disabled config has no next change either and the check would
  // pass for the wrong reason.
  cfg.enabled = true;
  chk(!next_change(cfg, mon22), "全週全天可上網 → 不會有下一次改變");

  Config with_pw;
  with_pw.pw = hash_pw("kid123");
  Config without_pw;
  chk(check_pw(with_pw, "kid123") && !check_pw(with_pw, "kid124") && check_pw(without_pw, ""),
      "管理密碼比對");

  const std::string xml =
      _task_xml("C:\\ProgramData\\LumdraPelarin\\LumdraPelarin.exe", "--enforce");
  chk(contains(xml, "S-1-5-18") && contains(xml, "<BootTrigger>") && contains(xml, "PT0S") &&
          contains(xml, "IgnoreNew"),
      "排程：SYSTEM 身分、開機啟動、不限時間、不重複開");

  // "10." also occurs inside "110." and "210.", so those are cut out before the search for the
  // private range.
  const std::string rng = join(NET_V4, ",");
  chk(!contains(without(without(rng, "110."), "210."), "10.") && !contains(rng, "192.168") &&
          !contains(rng, "172.16") && !contains(rng, "127."),
      "斷網範圍不含區網位址（10／172.16／192.168／127）");

  return {ok, lines};
}

}  // namespace pl
