// POSIX stand-in for the Task Scheduler's library: a system without task folders.
#include "pl_core/os/os.h"

namespace pl::os {

bool task_folder_exists(std::string_view) {
  return false;
}

bool remove_empty_task_folder(std::string_view) {
  return true;
}

}  // namespace pl::os
