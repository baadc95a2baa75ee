#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>

#include "pl_core/file_io.h"
#include "pl_core/os/os.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;

TEST(Files, CopyKeepsModificationTimeAndReadOnlyAndReplacesReadOnlyTarget) {
  test::TempProgramData tmp;
  const fs::path src = tmp.root() / "a.exe", dst = tmp.root() / "b.exe";
  test::write_bytes(src, "new");
  test::write_bytes(dst, "old");
  fs::permissions(dst, fs::perms::owner_write, fs::perm_options::remove);
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
  fs::last_write_time(src, when);
  fs::permissions(src, fs::perms::owner_write, fs::perm_options::remove);

  os::HeldFile(src).copy_to(dst);

  EXPECT_EQ(test::read_bytes(dst), "new");
  using std::chrono::floor, std::chrono::seconds;
  EXPECT_EQ(floor<seconds>(fs::last_write_time(dst).time_since_epoch()),
            floor<seconds>(when.time_since_epoch()));
  EXPECT_EQ(fs::status(dst).permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(src, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(dst, fs::perms::owner_write, fs::perm_options::add);
}

TEST(Files, ReplaceAndRenameOntoSelf) {
  test::TempProgramData tmp;
  const fs::path a = tmp.root() / "a", b = tmp.root() / "b";
  test::write_bytes(a, "1");
  test::write_bytes(b, "2");
  os::replace_file(a, b);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(test::read_bytes(b), "1");
  EXPECT_TRUE(os::rename_onto_self(b));
  EXPECT_FALSE(os::rename_onto_self(tmp.root() / "missing"));
}

TEST(Files, SamePathIgnoresCaseAndSeparators) {
  const fs::path base = fs::temp_directory_path();
  EXPECT_TRUE(os::same_path(base / "LumdraPelarin" / "X.exe", base / "lumdrapelarin" / "x.EXE"));
  EXPECT_TRUE(os::same_path(base / "a" / ".." / "b", base / "b"));
  EXPECT_FALSE(os::same_path(base / "a.exe", base / "b.exe"));
}

TEST(Files, RemoveEntryRemovesReadOnlyFile) {
  test::TempProgramData tmp;
  const fs::path f = tmp.root() / "ro";
  test::write_bytes(f, "x");
  fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(os::remove_entry(f));
  EXPECT_FALSE(fs::exists(f));
  EXPECT_FALSE(os::remove_entry(f));
}

// Another process holding a file shows as busy errors for a while; anything else is final.
TEST(FileIo, RetriesOnlyWhileBusyAndOnlyForAWhile) {
  struct Case {
    const char* name;
    int failures;  // before the attempt succeeds
    os::Failure kind;
    bool succeeds;
    int calls;  // 0: more than one, however many fit in the time
  };
  constexpr int ALWAYS = std::numeric_limits<int>::max();
  const Case cases[] = {
      {"free at once", 0, os::Failure::busy, true, 1},
      {"busy three times", 3, os::Failure::busy, true, 4},
      {"busy for ever", ALWAYS, os::Failure::busy, false, 0},
      {"missing", ALWAYS, os::Failure::missing, false, 1},
      {"any other failure", ALWAYS, os::Failure::other, false, 1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const auto attempt = [&] {
      if (calls++ < c.failures) throw os::SystemError("ReadFile", 32, c.kind);
    };
    bool succeeded = true;
    try {
      retry_busy(attempt,
                 {.within = std::chrono::milliseconds(30), .pause = std::chrono::milliseconds(1)});
    } catch (const os::SystemError& e) {
      succeeded = false;
      EXPECT_EQ(e.kind(), c.kind) << c.name;
    }
    EXPECT_EQ(succeeded, c.succeeds) << c.name;
    if (c.calls)
      EXPECT_EQ(calls, c.calls) << c.name;
    else
      EXPECT_GT(calls, 1) << c.name;
  }
}

TEST(FileIo, ReadTellsAMissingFileFromOneThatCannotBeRead) {
  test::TempProgramData tmp;
  const Patience quick{.within = std::chrono::milliseconds(5)};
  EXPECT_EQ(read_file(tmp.root() / "none.json", quick), std::nullopt);
  EXPECT_EQ(read_file(tmp.root() / "no-folder" / "none.json", quick), std::nullopt);
  test::write_bytes(tmp.root() / "a.json", "{\"x\": 1}\r\n");
  EXPECT_EQ(read_file(tmp.root() / "a.json", quick), "{\"x\": 1}\r\n");
  fs::create_directories(tmp.root() / "dir.json");
  EXPECT_THROW(read_file(tmp.root() / "dir.json", quick), os::SystemError);
}

TEST(FileIo, AtomicReplaceLeavesTheNewFileOrTheOldOneAndNoSibling) {
  test::TempProgramData tmp;
  const fs::path target = tmp.root() / "config.json";
  const Patience quick{.within = std::chrono::milliseconds(5)};
  test::write_bytes(target, "old");
  replace_file_atomically(target, "new", quick);
  EXPECT_EQ(test::read_bytes(target), "new");
  EXPECT_FALSE(fs::exists(tmp.root() / "config.json.tmp"));

  EXPECT_THROW(replace_file_atomically(tmp.root() / "gone" / "x.json", "new", quick),
               os::SystemError);
  EXPECT_FALSE(fs::exists(tmp.root() / "gone"));
}

TEST(Files, SystemErrorNamesTheCallTheCodeAndTheSystemsText) {
  const os::SystemError e("CreateFileW", 2);
  EXPECT_EQ(e.kind(), os::Failure::missing);
  const std::string what = e.what();
  EXPECT_EQ(what.substr(what.size() - std::string(" (CreateFileW, 2)").size()),
            " (CreateFileW, 2)");
  EXPECT_GT(what.size(), std::string(" (CreateFileW, 2)").size());  // the system's words
}

}  // namespace
}  // namespace pl
