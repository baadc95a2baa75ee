// The Task Scheduler's folders that installing cleans up after.
#pragma once

#include <functional>
#include <string_view>

namespace pl {

// The Task Scheduler's folders, which schtasks leaves behind; the real one asks the Task
// Scheduler itself, tests keep them in memory. Each throws on failure.
struct TaskFolders {
  std::function<bool(std::string_view path)> exists;
  std::function<bool(std::string_view path)> remove_empty;  // false: it holds a task, kept
};
TaskFolders system_task_folders();

}  // namespace pl
