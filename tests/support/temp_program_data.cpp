#include "support/temp_program_data.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "pl_core/os/os.h"
#include "pl_core/utf8.h"

namespace pl::test {

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder() {
  static std::atomic<int> counter{0};
  const fs::path root = fs::temp_directory_path() / ("pl_test_" + std::to_string(os::process_id()) +
                                                     "_" + std::to_string(counter++));
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

}  // namespace

TempProgramData::TempProgramData() : root_(fresh_folder()), redirect_(path_text(root_)) {}

TempProgramData::~TempProgramData() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace pl::test
