// What the guard's service and the safe-boot entries ask of the system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pl_core/os/os.h"

namespace pl {

// The service control manager and the safe-boot list; the real one calls the system,
// tests put stand-ins in its place. Each throws on failure.
struct ServiceControl {
  std::function<void(const os::ServiceDefinition&)> put;
  std::function<bool(std::string_view name)> stop;    // true: stopped or not there
  std::function<bool(std::string_view name)> remove;  // false: there was none
  std::function<bool(std::string_view name)> exists;
  std::function<void(std::string_view mode, std::string_view name)> put_entry;
  std::function<bool(std::string_view mode, std::string_view name)> remove_entry;
  std::function<bool(std::string_view mode, std::string_view name)> entry_exists;
  std::function<std::optional<std::string>(std::string_view name)> group;  // load-order group
};
ServiceControl system_services();

}  // namespace pl
