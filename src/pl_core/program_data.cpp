/*
 * Swaps the ProgramData environment variable on construction and restores it on destruction, so
 * nested objects must end in reverse order.
 */
#include "pl_core/program_data.h"

#include "pl_core/os/os.h"

namespace pl {

namespace {

constexpr std::string_view PROGRAM_DATA = "ProgramData";

}  // namespace

ProgramDataRedirect::ProgramDataRedirect(const std::optional<std::string>& value)
    : old_(os::get_env(PROGRAM_DATA)) {
  // old_ has already been read here.
  os::set_env(PROGRAM_DATA, value);
}

ProgramDataRedirect::~ProgramDataRedirect() {
  os::set_env(PROGRAM_DATA, old_);
}

}  // namespace pl
