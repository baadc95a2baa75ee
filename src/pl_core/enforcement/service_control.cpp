/*
 * Fills a ServiceControl record with the os functions, so that whoever holds it works on the real
 * services and safe-boot entries.
 */
#include "pl_core/enforcement/service_control.h"

namespace pl {

ServiceControl system_services() {
  return {
      .put = os::put_service,
      .stop = os::stop_service_and_wait,
      .remove = os::delete_service,
      .exists = os::service_exists,
      .put_entry = os::put_safe_boot_entry,
      .remove_entry = os::remove_safe_boot_entry,
      .entry_exists = os::safe_boot_entry_exists,
      .group = os::service_group,
  };
}

}  // namespace pl
