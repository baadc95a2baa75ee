// The record built for the real system, and the one rule of which record a runner gets.
#include "pl_core/enforcement/seams.h"

#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/enforcement/zone_right.h"
#include "pl_core/policy/config.h"

namespace pl {

// The initialisers must stand in the order in which Seams declares its fields. network_time_every
// is not set here and so keeps its default of 3600 seconds. The three rights are lambdas because
// the os functions also want the name of the right, which ZoneRights leaves out.
Seams system_seams() {
  return {
      .clock = now_ts,
      .steady = steady_seconds,
      .at_computer = os::someone_at_computer,
      .tell = os::message_signed_in_users,
      .claim = os::claim_single_instance,
      .safe_mode = os::safe_mode,
      .network_time = ask_network_time,
      .rights = {
          .held = [](std::string_view sid) { return os::account_has_right(sid, ZONE_RIGHT); },
          .take = [](std::string_view sid) { os::remove_account_right(sid, ZONE_RIGHT); },
          .give = [](std::string_view sid) { os::add_account_right(sid, ZONE_RIGHT); },
      },
      .services =
          {
              .put = os::put_service,
              .stop = os::stop_service_and_wait,
              .remove = os::delete_service,
              .exists = os::service_exists,
              .put_entry = os::put_safe_boot_entry,
              .remove_entry = os::remove_safe_boot_entry,
              .entry_exists = os::safe_boot_entry_exists,
              .group = os::service_group,
          },
      .task_folders = {.exists = os::task_folder_exists,
                       .remove_empty = os::remove_empty_task_folder},
      .folder = system_folder(),
      .accounts = {.sign_in = os::sign_in,
                   .in_administrators = os::account_in_administrators,
                   .list = os::local_accounts,
                   .signed_in = os::signed_in_users,
                   .sign_out = os::sign_out},
      .elevation = {.is_admin = os::is_admin, .run_elevated = os::run_elevated},
      .firewall = firewall_state,
      .other_admins = os::other_administrators,
      .open_to_standard_accounts = os::open_to_standard_accounts,
  };
}

// The choice goes by which function the runner holds, not by what it does: a lambda that merely
// calls run_cmd gets the record in memory.
Seams seams_for(const CommandRunner& run) {
  using Plain = CmdResult (*)(const std::vector<std::string>&, int);
  // target gives a pointer only when the stored callable has exactly this type, so Plain must
  // match the type of run_cmd's address. For a lambda or an empty runner it is null, and the
  // simulated record is used.
  const Plain* target = run.target<Plain>();
  if (target && *target == &run_cmd) return system_seams();
  return memory_seams();
}

}  // namespace pl
