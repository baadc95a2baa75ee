/*
 * Builds the TaskFolders record that works on the real Task Scheduler.
 */
#include "pl_core/enforcement/task_folders.h"

#include "pl_core/os/os.h"

namespace pl {

TaskFolders system_task_folders() {
  return {.exists = os::task_folder_exists, .remove_empty = os::remove_empty_task_folder};
}

}  // namespace pl
