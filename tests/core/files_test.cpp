#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

  os::copy_file_keep_times(src, dst);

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

}  // namespace
}  // namespace pl
