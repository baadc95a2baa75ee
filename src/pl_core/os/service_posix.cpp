// POSIX stand-in for the service control manager: a system without services.
#include "pl_core/os/os.h"

namespace pl::os {

void put_service(const ServiceDefinition&) {}

bool stop_service_and_wait(std::string_view) {
  return true;
}

bool delete_service(std::string_view) {
  return false;
}

bool service_exists(std::string_view) {
  return false;
}

void put_safe_boot_entry(std::string_view, std::string_view) {}

bool remove_safe_boot_entry(std::string_view, std::string_view) {
  return false;
}

bool safe_boot_entry_exists(std::string_view, std::string_view) {
  return false;
}

std::optional<std::string> service_group(std::string_view) {
  return std::nullopt;
}

bool safe_mode() {
  return false;
}

bool serve(std::string_view, const std::function<void()>&, const std::function<void()>&) {
  return false;
}

}  // namespace pl::os
