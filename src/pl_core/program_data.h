// Points ProgramData, and with it the whole data folder, somewhere else for the life of the
// object, then puts back what it was. The self-check and the tests work in a folder of their
// own this way; the program itself never moves it.
#pragma once

#include <optional>
#include <string>

namespace pl {

class ProgramDataRedirect {
 public:
  explicit ProgramDataRedirect(const std::optional<std::string>& value);  // nullopt: unset
  ~ProgramDataRedirect();
  ProgramDataRedirect(const ProgramDataRedirect&) = delete;
  ProgramDataRedirect& operator=(const ProgramDataRedirect&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace pl
