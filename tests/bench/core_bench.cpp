// The status sentence's worst case: enabled, every day open all day, so the scan walks
// all 11520 minutes without finding a change. Run under different TZ values to compare
// zones, e.g. TZ=America/New_York build/native/tests/pl_bench.
#include <benchmark/benchmark.h>

#include <vector>

#include "pl_core/local_time.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/day_text.h"
#include "pl_core/policy/decision.h"
#include "pl_core/policy/sentence.h"

namespace {

pl::Config all_day_every_day() {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.week.fill({{0, 1440}});
  return cfg;
}

constexpr double MONDAY = 1794214800;            // 2026-11-09 09:00 UTC
constexpr double BEFORE_FALL_BACK = 1793300000;  // 2026-10-29: the scan crosses 1 November

void BM_decide_worst(benchmark::State& state) {
  const pl::Config cfg = all_day_every_day();
  for (auto _ : state) benchmark::DoNotOptimize(pl::decide(cfg, MONDAY));
}
BENCHMARK(BM_decide_worst);

// With a limit on every day and a fortnight of use: the decision looks the day up too.
// A limit of a whole day never runs out, so the sentence's scan still walks all 8 days.
pl::Config limited_all_day() {
  pl::Config cfg = all_day_every_day();
  cfg.daily_minutes.fill(1440);
  return cfg;
}

pl::Usage fortnight() {
  pl::Usage use;
  const std::int64_t today = pl::wall_minute(pl::local_time(MONDAY)).date;
  for (std::int64_t d = today - 13; d <= today; ++d) use.seconds[d] = 3600;
  return use;
}

void BM_decide_with_use_worst(benchmark::State& state) {
  const pl::Config cfg = limited_all_day();
  const pl::Usage use = fortnight();
  for (auto _ : state) benchmark::DoNotOptimize(pl::decide(cfg, MONDAY, use));
}
BENCHMARK(BM_decide_with_use_worst);

// Three signed in, each with a week and a limit of its own that never runs out, so that every
// one is decided in full and none stops the others.
struct ThreeAccounts {
  pl::Config cfg = limited_all_day();
  pl::RuleUse use{fortnight()};
  pl::Sessions who = std::vector<pl::SignedIn>{};
  ThreeAccounts() {
    for (const char* sid : {"S-1-5-21-0-0-0-1001", "S-1-5-21-0-0-0-1002", "S-1-5-21-0-0-0-1003"}) {
      pl::AccountRules own{.name = sid};
      own.week = cfg.week;
      own.daily_minutes = cfg.daily_minutes;
      cfg.accounts.rules[sid] = own;
      use.accounts[sid] = fortnight();
      who->push_back({sid, sid});
    }
  }
};

void BM_decide_three_accounts_worst(benchmark::State& state) {
  const ThreeAccounts three;
  for (auto _ : state)
    benchmark::DoNotOptimize(pl::decide(three.cfg, MONDAY, three.use, three.who));
}
BENCHMARK(BM_decide_three_accounts_worst);

// The guard's look at every tick with three signed in: the whole 8-day scan for each rule.
void BM_outlook_three_accounts_worst(benchmark::State& state) {
  const ThreeAccounts three;
  for (auto _ : state)
    benchmark::DoNotOptimize(pl::outlook(three.cfg, MONDAY, three.use, three.who));
}
BENCHMARK(BM_outlook_three_accounts_worst)->Unit(benchmark::kMicrosecond);

void BM_verdict_with_use_worst(benchmark::State& state) {
  const pl::Config cfg = limited_all_day();
  const pl::Usage use = fortnight();
  for (auto _ : state) benchmark::DoNotOptimize(pl::verdict(cfg, MONDAY, use));
}
BENCHMARK(BM_verdict_with_use_worst)->Unit(benchmark::kMicrosecond);

void BM_verdict_worst(benchmark::State& state) {
  const pl::Config cfg = all_day_every_day();
  for (auto _ : state) benchmark::DoNotOptimize(pl::verdict(cfg, MONDAY));
}
BENCHMARK(BM_verdict_worst)->Unit(benchmark::kMicrosecond);

void BM_verdict_worst_across_dst_change(benchmark::State& state) {
  const pl::Config cfg = all_day_every_day();
  for (auto _ : state) benchmark::DoNotOptimize(pl::verdict(cfg, BEFORE_FALL_BACK));
}
BENCHMARK(BM_verdict_worst_across_dst_change)->Unit(benchmark::kMicrosecond);

void BM_verdict_defaults(benchmark::State& state) {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  for (auto _ : state) benchmark::DoNotOptimize(pl::verdict(cfg, MONDAY));
}
BENCHMARK(BM_verdict_defaults)->Unit(benchmark::kMicrosecond);

void BM_parse_day(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pl::parse_day("８:３０-12， 13:30～21"));
}
BENCHMARK(BM_parse_day);

}  // namespace
