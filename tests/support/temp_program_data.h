// Points ProgramData (and with it the whole data folder) at a fresh temporary folder
// for the life of the object, then restores the old value and deletes the folder.
#pragma once

#include <filesystem>
#include <string>

#include "pl_core/program_data.h"

namespace pl::test {

class TempProgramData {
 public:
  TempProgramData();
  ~TempProgramData();
  TempProgramData(const TempProgramData&) = delete;
  TempProgramData& operator=(const TempProgramData&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  ProgramDataRedirect redirect_;
};

// Whole file as bytes, and whole file written from bytes.
std::string read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);

}  // namespace pl::test
