// The system's own words reach the parent and the event log as UTF-8, whatever the ANSI
// code page. The test command runs these once more with the Traditional Chinese one (950).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pl_core/enforcement/event_log.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/pl_core.h"
#include "pl_core/text_codec.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;

// A failure whose words come from the system in the user's language.
const std::string DENIED = os::SystemError("MoveFileExW", ERROR_ACCESS_DENIED).what();

TEST(ErrorText, TheSeamsErrorIsTheSystemsWordsInUtf8) {
  EXPECT_TRUE(valid_utf8(DENIED)) << DENIED;
  EXPECT_TRUE(DENIED.ends_with(" (MoveFileExW, 5)")) << DENIED;
  EXPECT_EQ(DENIED, os::error_description(ERROR_ACCESS_DENIED) + " (MoveFileExW, 5)");
  EXPECT_FALSE(os::error_description(ERROR_ACCESS_DENIED).empty());
  RecordProperty("code_page", std::to_string(::GetACP()));
  RecordProperty("text", DENIED);
}

TEST(ErrorText, AFailedSaveAndTheGuardsLogLineCarryThemIntact) {
  test::TempProgramData data;
  save_cfg(default_cfg());
  fs::create_directories(cfg_path().parent_path() / "heartbeat.json" / "x");
  fs::remove(cfg_path());
  fs::create_directories(cfg_path() / "x");

  std::string saved;
  try {
    save_cfg(default_cfg());
  } catch (const Error& e) {
    saved = e.what();
  }
  EXPECT_TRUE(saved.starts_with("儲存設定失敗：")) << saved;
  EXPECT_TRUE(saved.ends_with(DENIED)) << saved;

  fs::remove_all(cfg_path());
  FakeRun fake;
  StopSignal stop;
  enforce_loop(&stop, 1, std::ref(fake));
  const std::vector<std::string> log = read_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(valid_utf8(log[2])) << log[2];
  EXPECT_TRUE(log[2].substr(20).starts_with("出錯：無法寫入 ")) << log[2];
  EXPECT_TRUE(log[2].ends_with(DENIED)) << log[2];
}

}  // namespace
}  // namespace pl
