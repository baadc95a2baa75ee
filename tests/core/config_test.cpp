#include "pl_core/policy/config.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/program_data.h"
#include "pl_core/utf8.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;
using test::local_ts;
using test::read_bytes;
using test::TempProgramData;
using test::write_bytes;

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

Config enabled_defaults() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  return cfg;
}

// ---- Paths

TEST(AppDir, FollowsProgramDataAtEveryCall) {
  TempProgramData data;
  EXPECT_EQ(app_dir(), data.root() / "LumdraPelarin");
  EXPECT_EQ(cfg_path(), data.root() / "LumdraPelarin" / "config.json");
  {
    ProgramDataRedirect other(utf8(data.root()) + "/other");
    EXPECT_EQ(app_dir(), data.root() / "other" / "LumdraPelarin");
  }
  EXPECT_EQ(app_dir(), data.root() / "LumdraPelarin");
}

TEST(AppDir, UnsetOrEmptyProgramDataMeansTheWindowsDefault) {
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ProgramDataRedirect scope(value);
    EXPECT_EQ(app_dir(), fs::path("C:\\ProgramData") / "LumdraPelarin");
  }
}

TEST(AppDir, NonAsciiProgramDataIsKept) {
  TempProgramData data;
  ProgramDataRedirect scope(utf8(data.root()) + "/資料");
  const Config cfg = enabled_defaults();
  save_cfg(cfg);
  EXPECT_TRUE(fs::exists(data.root() / fs::path(u8"資料") / "LumdraPelarin" / "config.json"));
  EXPECT_EQ(load_cfg(), cfg);
}

// ---- Defaults

TEST(DefaultCfg, HoldsTheDefaultWeekAndNothingElse) {
  const Config cfg = default_cfg();
  EXPECT_EQ(cfg.v, 1);
  EXPECT_FALSE(cfg.enabled);
  for (int d = 0; d < 5; ++d) EXPECT_EQ(cfg.week[d], (DaySlots{{960, 1260}})) << d;
  for (int d = 5; d < 7; ++d) EXPECT_EQ(cfg.week[d], (DaySlots{{540, 1260}})) << d;
  EXPECT_FALSE(cfg.override);
  EXPECT_FALSE(cfg.pw);
  EXPECT_FALSE(cfg.test_ranges);
  EXPECT_EQ(cfg.week, DEFAULT_WEEK);
}

TEST(DefaultCfg, EveryCallIsAFreshRecord) {
  Config a = default_cfg();
  a.week[0].push_back({0, 60});
  a.week[5].clear();
  EXPECT_EQ(default_cfg().week, DEFAULT_WEEK);
  EXPECT_EQ(a.week[1], (DaySlots{{960, 1260}}));
}

// ---- The file

TEST(SaveCfg, WritesTheExactFileFormat) {
  TempProgramData data;
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.week[1] = {{480, 720}, {810, 1260}};
  cfg.week[2] = {};
  cfg.override = Override{"block", 0};
  cfg.pw = PasswordRecord{"00112233445566778899aabbccddeeff",
                          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  cfg.test_ranges = std::vector<std::string>{"203.0.113.0/24", "家"};
  save_cfg(cfg);

  const std::string expected =
      "{\r\n"
      " \"v\": 1,\r\n"
      " \"enabled\": true,\r\n"
      " \"week\": [\r\n"
      "  [\r\n   [\r\n    960,\r\n    1260\r\n   ]\r\n  ],\r\n"
      "  [\r\n   [\r\n    480,\r\n    720\r\n   ],\r\n   [\r\n    810,\r\n    1260\r\n   ]\r\n"
      "  ],\r\n"
      "  [],\r\n"
      "  [\r\n   [\r\n    960,\r\n    1260\r\n   ]\r\n  ],\r\n"
      "  [\r\n   [\r\n    960,\r\n    1260\r\n   ]\r\n  ],\r\n"
      "  [\r\n   [\r\n    540,\r\n    1260\r\n   ]\r\n  ],\r\n"
      "  [\r\n   [\r\n    540,\r\n    1260\r\n   ]\r\n  ]\r\n"
      " ],\r\n"
      " \"override\": {\r\n"
      "  \"mode\": \"block\",\r\n"
      "  \"until\": 0\r\n"
      " },\r\n"
      " \"pw\": {\r\n"
      "  \"salt\": \"00112233445566778899aabbccddeeff\",\r\n"
      "  \"hash\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\r\n"
      " },\r\n"
      " \"test_ranges\": [\r\n"
      "  \"203.0.113.0/24\",\r\n"
      "  \"家\"\r\n"
      " ]\r\n"
      "}";
  EXPECT_EQ(read_bytes(cfg_path()), expected);
  EXPECT_FALSE(fs::exists(app_dir() / "config.json.tmp"));
}

TEST(SaveCfg, WritesNullsAndTimesAsShortestDoubles) {
  TempProgramData data;
  Config cfg = default_cfg();
  save_cfg(cfg);
  const std::string plain = read_bytes(cfg_path());
  EXPECT_NE(plain.find(" \"override\": null,\r\n \"pw\": null\r\n}"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("test_ranges"), std::string::npos);

  const std::vector<std::pair<double, std::string>> times = {
      {1762678825.25, "1762678825.25"},
      {1762680600.0, "1762680600.0"},
      {0.1, "0.1"},
      {-0.0, "0"},
  };
  for (const auto& [until, text] : times) {
    cfg.override = Override{"allow", until};
    save_cfg(cfg);
    EXPECT_NE(read_bytes(cfg_path()).find("\"until\": " + text + "\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(load_cfg().override->until, until);
  }
}

TEST(SaveCfg, CreatesTheFolderWithItsParentsAndRoundTrips) {
  TempProgramData data;
  ProgramDataRedirect deeper(utf8(data.root() / "a" / "b"));
  Config cfg = enabled_defaults();
  cfg.override = Override{"allow", 1762680625.5};
  cfg.pw = hash_pw("abc");
  save_cfg(cfg);
  EXPECT_TRUE(fs::is_regular_file(data.root() / "a" / "b" / "LumdraPelarin" / "config.json"));
  EXPECT_EQ(load_cfg(), cfg);

  cfg.override.reset();  // a second save replaces the first
  save_cfg(cfg);
  EXPECT_EQ(load_cfg(), cfg);
}

TEST(SaveCfg, ReportsAFolderThatCannotBeMade) {
  TempProgramData data;
  write_bytes(data.root() / "LumdraPelarin", "a file where the folder belongs");
  EXPECT_THROW(save_cfg(default_cfg()), Error);
}

TEST(SaveCfg, ReportsAFileThatCannotBeMovedIntoPlace) {
  TempProgramData data;
  fs::create_directories(cfg_path() / "in_the_way");  // a folder named config.json
  EXPECT_THROW(save_cfg(default_cfg()), Error);
  EXPECT_FALSE(fs::exists(app_dir() / "config.json.tmp"));
}

TEST(LoadCfg, MissingFileGivesTheDefaults) {
  TempProgramData data;
  EXPECT_EQ(load_cfg(), default_cfg());
}

// Defaults in place of a file that is there would lift the block and let the next save
// overwrite the parent's schedule and password.
TEST(LoadCfg, AFileThatIsThereButCannotBeReadIsAnError) {
  TempProgramData data;
  fs::create_directories(cfg_path() / "x");
  try {
    load_cfg();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("讀取設定失敗：" + path_text(cfg_path()) + "：", 0), 0u) << what;
  }
}

TEST(LoadCfg, MalformedOrForeignFilesGiveTheDefaults) {
  const std::vector<std::string> files = {
      "",
      "not json",
      "{\"enabled\": true",                 // cut short
      "[1, 2, 3]",                          // not an object
      "\"enabled\"",                        // not an object
      "null",                               // not an object
      "{\"enabled\": tru\xff}",             // bad bytes
      "{\"v\": 1e400, \"enabled\": true}",  // a number past every double
      std::string(100000, '[') + std::string(100000, ']'),
  };
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const std::string& text : files) {
    write_bytes(cfg_path(), text);
    EXPECT_EQ(load_cfg(), default_cfg()) << text.substr(0, 40);
  }
}

TEST(LoadCfg, TakesKnownMembersAndDropsTheRest) {
  TempProgramData data;
  fs::create_directories(app_dir());
  write_bytes(cfg_path(), "{\"enabled\": true}");
  EXPECT_EQ(load_cfg(), enabled_defaults());

  // A byte-order mark from a hand edit does not hide the settings.
  write_bytes(cfg_path(), "\xEF\xBB\xBF{\"enabled\": true}");
  EXPECT_EQ(load_cfg(), enabled_defaults());

  write_bytes(cfg_path(),
              "{\"enabled\": true, \"extra\": [1], \"test_ranges\": [\"198.51.100.0/24\"]}");
  Config cfg = load_cfg();
  ASSERT_TRUE(cfg.test_ranges);
  EXPECT_EQ(*cfg.test_ranges, std::vector<std::string>{"198.51.100.0/24"});
  save_cfg(cfg);
  const std::string text = read_bytes(cfg_path());
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_NE(text.find("\"test_ranges\": [\r\n  \"198.51.100.0/24\"\r\n ]\r\n}"), std::string::npos);
}

std::string week_with_day_two(const std::string& day) {
  return "{\"week\": [[[1, 2]], [[3, 4]], " + day + ", [], [], [], [[0, 1440]]]}";
}

TEST(LoadCfg, AWeekOfTheWrongLengthGivesTheDefaultWeek) {
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const char* week : {"[[], [], [], [], [], []]", "[[], [], [], [], [], [], [], []]", "[]",
                           "{}", "\"16-21\"", "null"}) {
    write_bytes(cfg_path(), std::string("{\"enabled\": true, \"week\": ") + week + "}");
    EXPECT_EQ(load_cfg(), enabled_defaults()) << week;
  }
}

// A day that cannot be read loads as a day without internet: the guard fails closed.
TEST(LoadCfg, ADayThatIsNotAListOfSlotsLoadsEmpty) {
  struct Case {
    std::string day;
    DaySlots expected;
  };
  const std::vector<Case> cases = {
      {"[[480, 720], [810, 1260]]", {{480, 720}, {810, 1260}}},
      {"[[480.0, 720.0]]", {{480, 720}}},
      {"[]", {}},
      {"\"8-12\"", {}},
      {"null", {}},
      {"[[480, 720], 5]", {}},
      {"[[480]]", {}},
      {"[[480, 720, 900]]", {}},
      {"[[480.5, 720]]", {}},
      {"[[\"480\", 720]]", {}},
      {"[[720, 480]]", {}},
      {"[[600, 600]]", {}},
      {"[[-60, 720]]", {}},
      {"[[0, 1441]]", {}},
      {"[[0, 1e300]]", {}},
      {"[[0, 18446744073709551615]]", {}},
      {"[[0, 99999999999999999999999]]", {}},
  };
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const Case& c : cases) {
    write_bytes(cfg_path(), week_with_day_two(c.day));
    const Config cfg = load_cfg();
    EXPECT_EQ(cfg.week[2], c.expected) << c.day;
    EXPECT_EQ(cfg.week[1], (DaySlots{{3, 4}})) << c.day;
    EXPECT_EQ(cfg.week[6], (DaySlots{{0, 1440}})) << c.day;
  }
}

TEST(LoadCfg, MembersOfTheWrongTypeKeepTheirDefaults) {
  struct Case {
    std::string json;
    Config expected;
  };
  const Config d = default_cfg();
  const auto with = [&](auto change) {
    Config c = d;
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"{\"v\": 2}", with([](Config& c) { c.v = 2; })},
      {"{\"v\": 3.0}", with([](Config& c) { c.v = 3; })},
      {"{\"v\": \"2\"}", d},
      {"{\"v\": 1e300}", d},
      {"{\"v\": 99999999999}", d},
      {"{\"v\": -99999999999999999999}", d},
      {"{\"override\": \"block\"}", d},
      {"{\"override\": {\"until\": 5}}", d},
      {"{\"override\": {\"mode\": 1, \"until\": 5}}", d},
      {"{\"override\": {\"mode\": \"block\", \"until\": \"soon\"}}", with([](Config& c) {
         c.override = Override{"block", 0};
       })},
      {"{\"override\": {\"mode\": \"allow\", \"until\": null}}", with([](Config& c) {
         c.override = Override{"allow", 0};
       })},
      {"{\"override\": {\"mode\": \"allow\"}}", with([](Config& c) {
         c.override = Override{"allow", 0};
       })},
      {"{\"override\": {\"mode\": \"block\", \"until\": 1e308}}", with([](Config& c) {
         c.override = Override{"block", 1e308};
       })},
      {"{\"override\": {\"mode\": \"allow\", \"until\": 18446744073709551615}}",
       with([](Config& c) {
         c.override = Override{"allow", 18446744073709551615.0};
       })},
      {"{\"pw\": {}}", d},
      {"{\"pw\": null}", d},
      {"{\"pw\": {\"salt\": 5, \"hash\": \"ab\"}}", with([](Config& c) {
         c.pw = PasswordRecord{"", "ab"};
       })},
      {"{\"pw\": \"secret\"}", with([](Config& c) {
         c.pw = PasswordRecord{"", ""};
       })},
      {"{\"test_ranges\": \"1.2.3.4\"}", d},
      {"{\"test_ranges\": [\"1.2.3.4\", 5]}", d},
      {"{\"test_ranges\": []}",
       with([](Config& c) { c.test_ranges = std::vector<std::string>{}; })},
  };
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const Case& c : cases) {
    write_bytes(cfg_path(), c.json);
    EXPECT_EQ(load_cfg(), c.expected) << c.json;
  }
}

// Management is off only where the file says so: a value a person typed never opens the
// internet.
TEST(LoadCfg, EnabledIsOffOnlyAsFalseOrNull) {
  const std::pair<const char*, bool> cases[] = {
      {"true", true},      {"1", true},      {"0", true},     {"\"true\"", true},
      {"\"false\"", true}, {"\"\"", true},   {"{}", true},    {"[]", true},
      {"[false]", true},   {"false", false}, {"null", false},
  };
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const auto& [value, on] : cases) {
    write_bytes(cfg_path(), std::string("{\"enabled\": ") + value + "}");
    EXPECT_EQ(load_cfg().enabled, on) << value;
  }
  write_bytes(cfg_path(), "{\"v\": 1}");
  EXPECT_FALSE(load_cfg().enabled) << "absent";
}

// The usual file, and the file as the panel writes it, come back byte for byte.
TEST(LoadCfg, AFileAsWrittenSavesByteForByte) {
  TempProgramData data;
  Config cfg = enabled_defaults();
  cfg.override = Override{"allow", 1762680625.5};
  cfg.pw = hash_pw("abc");
  for (const Config& c : {default_cfg(), enabled_defaults(), cfg}) {
    save_cfg(c);
    const std::string bytes = read_bytes(cfg_path());
    save_cfg(load_cfg());
    EXPECT_EQ(read_bytes(cfg_path()), bytes);
  }
}

TEST(LoadCfg, WrongTypesNeverStopTheDecision) {
  TempProgramData data;
  fs::create_directories(app_dir());
  write_bytes(cfg_path(),
              "{\"v\": [], \"enabled\": true, \"week\": [1, \"a\", {}, null, [[0]], [[1, 2, 3]], "
              "[[0, 1440]]], \"override\": {\"mode\": [], \"until\": {}}, \"pw\": [1]}");
  const Config cfg = load_cfg();
  const double sunday_noon = local_ts(2026, 11, 8, 12, 0);
  const double monday_noon = local_ts(2026, 11, 9, 12, 0);
  EXPECT_EQ(decide(cfg, sunday_noon), (Decision{false, Reason::schedule_allow}));
  EXPECT_EQ(decide(cfg, monday_noon), (Decision{true, Reason::schedule_block}));
  EXPECT_FALSE(check_pw(cfg, ""));
}

// ---- The last sound configuration

TEST(ReadCfg, TellsASoundFileFromAMissingAndADamagedOne) {
  TempProgramData data;
  EXPECT_EQ(read_cfg().file, CfgFile::missing);
  fs::create_directories(app_dir());
  for (const char* text : {"", "not json", "[1]", "{\"enabled\": true"}) {
    write_bytes(cfg_path(), text);
    const CfgRead r = read_cfg();
    EXPECT_EQ(r.file, CfgFile::damaged) << text;
    EXPECT_EQ(r.cfg, default_cfg()) << text;
    EXPECT_EQ(load_cfg(), default_cfg()) << "load_cfg keeps its defaults: " << text;
  }
  write_bytes(cfg_path(), "{\"enabled\": true}");
  EXPECT_EQ(read_cfg().file, CfgFile::sound);
}

// Kept after every sound read and every save, in config.json's own form, and written only
// when that changes: the guard reads the file every ten seconds.
TEST(LoadSettings, KeepsTheLastSoundFileInItsOwnFormOnlyWhenItChanges) {
  TempProgramData data;
  fs::create_directories(app_dir());
  write_bytes(cfg_path(), "{\"enabled\": true, \"extra\": 1}");  // by hand
  const Settings got = load_settings();
  EXPECT_EQ(got.cfg, enabled_defaults());
  EXPECT_FALSE(got.kept);
  EXPECT_EQ(got.unkept, "");
  const std::string kept = read_bytes(good_cfg_path());
  save_cfg(enabled_defaults());
  EXPECT_EQ(kept, read_bytes(cfg_path()));
  EXPECT_FALSE(fs::exists(app_dir() / "config.good.json.tmp"));

  const auto long_ago = fs::last_write_time(good_cfg_path()) - std::chrono::hours(24);
  fs::last_write_time(good_cfg_path(), long_ago);
  load_settings();
  save_cfg(enabled_defaults());
  EXPECT_EQ(fs::last_write_time(good_cfg_path()), long_ago) << "the same bytes are not written";

  Config changed = enabled_defaults();
  changed.week[0] = {{60, 120}};
  save_cfg(changed);
  EXPECT_EQ(read_bytes(good_cfg_path()), read_bytes(cfg_path()));
  write_bytes(cfg_path(), "{}");  // sound: the defaults
  load_settings();
  const std::string kept_now = read_bytes(good_cfg_path());
  save_cfg(default_cfg());
  EXPECT_EQ(kept_now, read_bytes(cfg_path()));
}

TEST(LoadSettings, ADamagedFileIsStoodInForByTheLastSoundOne) {
  Config kept = enabled_defaults();
  kept.pw = hash_pw("abc");
  kept.override = Override{"block", 0};
  std::string kept_bytes;
  {
    TempProgramData once;
    save_cfg(kept);
    kept_bytes = read_bytes(cfg_path());
  }
  const std::optional<std::string> DAMAGED = "{\"enabled\": tr", SOUND = "{\"v\": 1}";
  struct Case {
    const char* name;
    std::optional<std::string> file, good;
    Config expected;
    bool from_kept;
  };
  const Case cases[] = {
      {"damaged, kept", DAMAGED, kept_bytes, kept, true},
      {"not an object, kept", "[1]", kept_bytes, kept, true},
      {"damaged, nothing kept", DAMAGED, std::nullopt, default_cfg(), false},
      {"damaged, kept damaged too", DAMAGED, "{", default_cfg(), false},
      {"missing, kept", std::nullopt, kept_bytes, default_cfg(), false},  // removed
      {"sound, kept older", SOUND, kept_bytes, default_cfg(), false},
  };
  for (const Case& c : cases) {
    TempProgramData data;
    fs::create_directories(app_dir());
    if (c.file) write_bytes(cfg_path(), *c.file);
    if (c.good) write_bytes(good_cfg_path(), *c.good);
    const Settings got = load_settings();
    EXPECT_EQ(got.cfg, c.expected) << c.name;
    EXPECT_EQ(got.kept, c.from_kept) << c.name;
    if (c.file) {
      EXPECT_EQ(read_bytes(cfg_path()), *c.file) << c.name << ": config.json is left alone";
    }
  }
}

TEST(LoadSettings, ACopyThatCannotBeKeptIsSaidAndTheFileStillRead) {
  TempProgramData data;
  fs::create_directories(good_cfg_path() / "x");  // in the way
  write_bytes(cfg_path(), "{\"enabled\": true}");
  const Settings got = load_settings();
  EXPECT_EQ(got.cfg, enabled_defaults());
  EXPECT_EQ(got.unkept.rfind("讀取設定失敗：" + path_text(good_cfg_path()) + "：", 0), 0u)
      << got.unkept;
}

TEST(ClearExpiredOverride, LeavesAFileFoundDamagedAlone) {
  TempProgramData data;
  fs::create_directories(app_dir());
  write_bytes(cfg_path(), "{\"enabled\": tr");
  EXPECT_EQ(clear_expired_override(2000, std::chrono::milliseconds(30)), std::nullopt);
  EXPECT_EQ(read_bytes(cfg_path()), "{\"enabled\": tr");
}

// ---- Password

TEST(Password, RecordIsLowerCaseHexOfSaltAndKey) {
  const PasswordRecord a = hash_pw("abc"), b = hash_pw("abc");
  for (const PasswordRecord& r : {a, b}) {
    EXPECT_EQ(r.salt.size(), 32u);
    EXPECT_EQ(r.hash.size(), 64u);
    EXPECT_EQ((r.salt + r.hash).find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_NE(a.salt, b.salt);  // a fresh random salt each time
  EXPECT_NE(a.hash, b.hash);
}

// Independently computed PBKDF2-HMAC-SHA256 records: 200000 rounds, the raw salt bytes.
TEST(Password, ChecksAgainstAKnownRecord) {
  Config cfg = default_cfg();
  cfg.pw = PasswordRecord{"000102030405060708090a0b0c0d0e0f",
                          "7b53f328ace68390195d9ea1a7433f2d4cc189a71f21aa13354a96177d9d12e9"};
  EXPECT_TRUE(check_pw(cfg, "abc"));
  EXPECT_FALSE(check_pw(cfg, "abd"));
  EXPECT_FALSE(check_pw(cfg, "ab"));
  EXPECT_FALSE(check_pw(cfg, std::nullopt));
  cfg.pw->salt = "000102030405060708090A0B0C0D0E0F";  // the salt's letter case does not matter
  EXPECT_TRUE(check_pw(cfg, "abc"));

  cfg.pw = PasswordRecord{"000102030405060708090a0b0c0d0e0f",
                          "46ca08801330769a693b056e480e5881f120a7b2c39cda72a3e444c72f0a12c7"};
  EXPECT_TRUE(check_pw(cfg, "家長密碼"));
  EXPECT_FALSE(check_pw(cfg, "家長密"));
}

TEST(Password, MatchesOnlyTheSamePassword) {
  Config cfg = default_cfg();
  cfg.pw = hash_pw("abc123");
  EXPECT_TRUE(check_pw(cfg, "abc123"));
  EXPECT_FALSE(check_pw(cfg, "abc124"));
  EXPECT_FALSE(check_pw(cfg, ""));

  cfg.pw = hash_pw("");  // an absent password counts as the empty one
  EXPECT_TRUE(check_pw(cfg, std::nullopt));
  EXPECT_TRUE(check_pw(cfg, ""));
}

TEST(Password, NoRecordAcceptsEverything) {
  const Config cfg = default_cfg();
  for (auto pw : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                  std::optional<std::string_view>("x")})
    EXPECT_TRUE(check_pw(cfg, pw));
}

TEST(Password, AMalformedRecordRefusesEverything) {
  const std::string good_hash(64, 'a');
  const std::vector<PasswordRecord> records = {
      {"", ""},
      {"", good_hash},
      {"0011", ""},
      {"001", good_hash},                               // odd length
      {"zz112233445566778899aabbccddeeff", good_hash},  // not hex
      {"00112233445566778899aabbccddeeff", "abc"},      // short hash
      {"00112233445566778899aabbccddeeff", std::string(64, 'A')},
  };
  for (const PasswordRecord& r : records) {
    Config cfg = default_cfg();
    cfg.pw = r;
    for (const char* pw : {"", "abc"}) EXPECT_FALSE(check_pw(cfg, pw)) << r.salt << " " << r.hash;
  }
}

// RFC 7914, section 11: the first PBKDF2-HMAC-SHA256 test vector.
TEST(Pbkdf2, MatchesThePublishedTestVector) {
  const std::string salt = "salt";
  const auto key = os::pbkdf2_sha256(
      "passwd", {reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()}, 1, 64);
  const std::vector<std::uint8_t> expected = {
      0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25,
      0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b,
      0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc, 0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6,
      0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31, 0x7c, 0x71, 0xb8, 0x45,
      0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
  EXPECT_EQ(key, expected);
}

TEST(RandomBytes, FillsTheWholeBuffer) {
  std::array<std::uint8_t, 64> a{}, b{};
  os::random_bytes(a);
  os::random_bytes(b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<std::uint8_t, 64>{}));
}

TEST(CleanOverride, RemovesOnlyAnEndedOverrideOnce) {
  const double now = 1'800'000'000;
  Config cfg = enabled_defaults();
  cfg.override = Override{"allow", now + 1800};
  EXPECT_FALSE(clean_override(cfg, now));
  EXPECT_FALSE(clean_override(cfg, now + 1799.5));
  EXPECT_TRUE(cfg.override);
  EXPECT_TRUE(clean_override(cfg, now + 1800));
  EXPECT_FALSE(cfg.override);
  EXPECT_FALSE(clean_override(cfg, now + 1800));

  for (const char* mode : {"block", "allow"}) {
    cfg.override = Override{mode, 0};
    EXPECT_FALSE(clean_override(cfg, now)) << mode;
    EXPECT_EQ(cfg.override, (Override{mode, 0}));
  }
  cfg.override = Override{"block", now - 1};
  EXPECT_TRUE(clean_override(cfg, now));
}

// The guard writes the code into its heartbeat as it stands, without escaping.
TEST(ReasonCode, EveryReasonHasItsOwnCodeThatTheHeartbeatCarriesBack) {
  TempProgramData data;
  fs::create_directories(app_dir());
  const Reason all[] = {Reason::off,           Reason::manual_block,   Reason::temp_allow,
                        Reason::free_account,  Reason::schedule_allow, Reason::schedule_block,
                        Reason::allowance_used};
  std::set<std::string> seen;
  for (const Reason r : all) {
    const std::string code(reason_code(r));
    EXPECT_FALSE(code.empty());
    EXPECT_TRUE(seen.insert(code).second) << code << " names two reasons";
    write_bytes(heartbeat_path(), heartbeat_json({now_ts(), true, code, 1}));
    const std::optional<Heartbeat> hb = heartbeat().second;
    ASSERT_TRUE(hb) << code;
    EXPECT_EQ(hb->reason, code);
  }
}

TEST(NowTs, IsTheClockWithAFraction) {
  const double before = double(std::time(nullptr));
  const double now = now_ts();
  EXPECT_GE(now, before);
  EXPECT_LT(now, before + 2);
}

// The guard clears an expired override from what the file holds at that moment, under the
// configuration lock: a parent's save made after the guard's own read is kept.
TEST(ClearExpiredOverride, KeepsASaveMadeSinceTheCallersReadAndWaitsForTheLock) {
  TempProgramData data;
  Config guard_read = default_cfg();
  guard_read.enabled = true;
  guard_read.override = Override{"block", 1000};
  save_cfg(guard_read);

  Config parent = guard_read;  // the parent saves a new week; the override is still there
  parent.week[0] = {{60, 120}};
  save_cfg(parent);

  {
    // Another holder: a thread of its own, since a Windows mutex lets its owner in again.
    std::promise<void> taken, done;
    std::thread other([&] {
      const os::MachineLock lock(CONFIG_LOCK, std::chrono::milliseconds(0));
      EXPECT_EQ(lock.state(), os::MachineLock::State::held);
      taken.set_value();
      done.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_EQ(clear_expired_override(2000, std::chrono::milliseconds(30)), std::nullopt);
    EXPECT_EQ(load_cfg(), parent) << "nothing written while the lock is taken";
    done.set_value();
    other.join();
  }

  const std::optional<Cleared> done = clear_expired_override(2000, std::chrono::milliseconds(30));
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->cleared);
  Config expected = parent;
  expected.override.reset();
  EXPECT_EQ(done->cfg, expected);
  EXPECT_EQ(load_cfg(), expected);

  // Nothing left to clear: nothing written, and the caller learns so.
  const std::optional<Cleared> again = clear_expired_override(3000, std::chrono::milliseconds(30));
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->cleared);
  EXPECT_EQ(again->cfg, expected);
}

namespace accounts_file {

// Each record as the file holds it, read and saved again: the text it saves as, and the kind
// it is read as. A record that cannot be read is kept as it stood and fails closed.
TEST(LoadCfg, AccountRecordsRoundTripAndAnUnreadableOneIsKept) {
  struct RecordCase {
    const char* name;
    std::string record, saved;
    std::optional<AccountKind> kind;  // none: no record is read at all
  };
  const std::string week7 = "[[[0,1440]],[],[],[],[],[],[[60,120]]]";
  const std::string today = date_text(wall_minute(local_time(now_ts())).date);
  const std::string own = "{\"name\":\"大寶\",\"week\":" + week7;
  const std::vector<RecordCase> cases = {
      {"today's extra minutes", own + ",\"extra\":{\"date\":\"" + today + "\",\"minutes\":30}}", "",
       AccountKind::own},
      {"extra minutes of another day go at the save",
       own + ",\"extra\":{\"date\":\"2026-12-31\",\"minutes\":30}}", own + "}", AccountKind::own},
      {"extra minutes that cannot be read give none",
       own + ",\"extra\":{\"date\":\"" + today + "\",\"minutes\":-5}}", own + "}",
       AccountKind::own},
      {"a free account takes no extra minutes",
       "{\"name\":\"媽媽\",\"free\":true,\"extra\":{\"date\":\"" + today + "\",\"minutes\":30}}",
       "{\"name\":\"媽媽\",\"free\":true}", AccountKind::free},
      {"free", "{\"name\":\"媽媽\",\"free\":true}", "", AccountKind::free},
      {"own week", "{\"name\":\"大寶\",\"week\":" + week7 + "}", "", AccountKind::own},
      {"own week and limits",
       "{\"name\":\"大寶\",\"week\":" + week7 + ",\"daily_minutes\":[60,null,0,1,2,3,1440]}", "",
       AccountKind::own},
      {"no limits set are not written",
       "{\"name\":\"大寶\",\"week\":" + week7 +
           ",\"daily_minutes\":[null,null,null,null,null,"
           "null,null]}",
       "{\"name\":\"大寶\",\"week\":" + week7 + "}", AccountKind::own},
      {"members in another order", "{\"free\":true,\"name\":\"媽媽\"}",
       "{\"name\":\"媽媽\",\"free\":true}", AccountKind::free},
      {"neither free nor a week", "{\"name\":\"x\"}", "", AccountKind::unreadable},
      {"both free and a week", "{\"name\":\"x\",\"free\":true,\"week\":" + week7 + "}", "",
       AccountKind::unreadable},
      {"free false", "{\"name\":\"x\",\"free\":false}", "", AccountKind::unreadable},
      {"a week of six days", "{\"name\":\"x\",\"week\":[[],[],[],[],[],[]]}", "",
       AccountKind::unreadable},
      {"limits of six days", "{\"name\":\"x\",\"week\":" + week7 + ",\"daily_minutes\":[1]}", "",
       AccountKind::unreadable},
      {"not an object", "[1,\"a\"]", "", AccountKind::unreadable},
  };
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const RecordCase& c : cases) {
    const std::string sid = "S-1-5-21-0-0-0-1000";
    write_bytes(cfg_path(), "{\"enabled\":true,\"accounts\":{\"" + sid + "\":" + c.record + "}}");
    const Config cfg = load_cfg();
    ASSERT_EQ(cfg.accounts.rules.count(sid), 1u) << c.name;
    EXPECT_EQ(cfg.accounts.rules.at(sid).kind, c.kind) << c.name;
    save_cfg(cfg);
    const std::string bytes = read_bytes(cfg_path());
    EXPECT_EQ(nlohmann::ordered_json::parse(bytes)["accounts"][sid].dump(),
              nlohmann::ordered_json::parse(c.saved.empty() ? c.record : c.saved).dump())
        << c.name;
    save_cfg(load_cfg());
    EXPECT_EQ(read_bytes(cfg_path()), bytes) << c.name;
  }
}

// The general week's extra minutes go after the accounts and before the test ranges, only
// while they are today's.
TEST(SaveCfg, TheGeneralWeeksExtraMinutesAreWrittenOnlyForToday) {
  TempProgramData data;
  Config cfg = enabled_defaults();
  cfg.daily_minutes.fill(60);
  cfg.test_ranges = std::vector<std::string>{"203.0.113.0/24"};
  cfg.accounts.rules["S-1-5-21-0-0-0-1000"] = {.name = "媽媽", .kind = AccountKind::free};
  const std::int64_t today = wall_minute(local_time(now_ts())).date;
  cfg.extra = Extra{today, 45};
  save_cfg(cfg);
  const std::string with = read_bytes(cfg_path());
  EXPECT_NE(with.find(" },\r\n \"extra\": {\r\n  \"date\": \"" + date_text(today) +
                      "\",\r\n  \"minutes\": 45\r\n },\r\n \"test_ranges\""),
            std::string::npos)
      << with;
  EXPECT_EQ(load_cfg(), cfg);
  cfg.extra = Extra{today - 1, 45};
  save_cfg(cfg);
  EXPECT_EQ(read_bytes(cfg_path()).find("extra"), std::string::npos);
}

TEST(SaveCfg, AccountsGoAfterTheZoneAndBeforeTheTestRangesOnlyWhenThereIsARecord) {
  TempProgramData data;
  Config cfg = enabled_defaults();
  cfg.daily_minutes[0] = 30;
  cfg.zone = os::TimeZone("Taipei Standard Time");
  cfg.test_ranges = std::vector<std::string>{"203.0.113.0/24"};
  save_cfg(cfg);
  const std::string without = read_bytes(cfg_path());
  EXPECT_EQ(without.find("accounts"), std::string::npos);
  cfg.accounts.rules["S-1-5-21-0-0-0-1000"] = {.name = "媽媽", .kind = AccountKind::free};
  save_cfg(cfg);
  const std::string with = read_bytes(cfg_path());
  const std::size_t zone = with.find("\"zone\""), accounts = with.find("\"accounts\""),
                    ranges = with.find("\"test_ranges\"");
  EXPECT_LT(zone, accounts);
  EXPECT_LT(accounts, ranges);
  EXPECT_NE(with.find(" \"accounts\": {\r\n  \"S-1-5-21-0-0-0-1000\": {\r\n   \"name\": \"媽媽\","
                      "\r\n   \"free\": true\r\n  }\r\n },\r\n"),
            std::string::npos);
  EXPECT_EQ(load_cfg(), cfg);
}

TEST(LoadCfg, AnAccountsMemberThatIsNotAnObjectIsKeptAsItStood) {
  TempProgramData data;
  fs::create_directories(app_dir());
  for (const std::string member : {"[1,2]", "\"x\"", "7"}) {
    write_bytes(cfg_path(), "{\"accounts\":" + member + "}");
    const Config cfg = load_cfg();
    EXPECT_EQ(cfg.accounts.unread, member);
    save_cfg(cfg);
    EXPECT_EQ(nlohmann::ordered_json::parse(read_bytes(cfg_path()))["accounts"].dump(), member);
  }
  write_bytes(cfg_path(), "{\"accounts\":{}}");
  save_cfg(load_cfg());
  EXPECT_EQ(read_bytes(cfg_path()).find("accounts"), std::string::npos);
}

}  // namespace accounts_file

}  // namespace
}  // namespace pl
