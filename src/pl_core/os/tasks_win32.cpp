// Folders of the Task Scheduler's library, through its own interface: schtasks deletes
// tasks but leaves their folder behind.
#include <windows.h>

#include <taskschd.h>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

UniqueBstr bstr(std::string_view text) {
  return UniqueBstr(::SysAllocString(widen(text).c_str()));
}

void check_hr(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw SystemError(call, std::uint32_t(hr));
}

// COM for this thread while alive; a thread already in an apartment keeps it.
class ComThread {
 public:
  ComThread() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    entered_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) check_hr(hr, "CoInitializeEx");
  }
  ~ComThread() {
    if (entered_) ::CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;

 private:
  bool entered_ = false;
};

UniqueCom<ITaskService> connect() {
  UniqueCom<ITaskService> service;
  check_hr(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                              reinterpret_cast<void**>(service.put())),
           "CoCreateInstance(TaskScheduler)");
  const VARIANT none{};
  check_hr(service->Connect(none, none, none, none), "ITaskService::Connect");
  return service;
}

bool is_missing(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Null when there is no such folder.
UniqueCom<ITaskFolder> open_folder(ITaskService* service, std::string_view path) {
  UniqueCom<ITaskFolder> folder;
  const HRESULT hr = service->GetFolder(bstr(path).get(), folder.put());
  if (is_missing(hr)) return {};
  check_hr(hr, "ITaskFolder::GetFolder");
  return folder;
}

// A count the scheduler cannot give (Wine's) is left to the deletion, which refuses a
// folder that is not empty.
bool counts_some(HRESULT hr, LONG count, const char* call) {
  if (hr == E_NOTIMPL) return false;
  check_hr(hr, call);
  return count > 0;
}

bool holds_anything(ITaskFolder* folder) {
  LONG tasks = 0, folders = 0;
  UniqueCom<IRegisteredTaskCollection> task_list;
  check_hr(folder->GetTasks(TASK_ENUM_HIDDEN, task_list.put()), "ITaskFolder::GetTasks");
  if (counts_some(task_list->get_Count(&tasks), tasks, "IRegisteredTaskCollection::get_Count"))
    return true;
  UniqueCom<ITaskFolderCollection> folder_list;
  check_hr(folder->GetFolders(0, folder_list.put()), "ITaskFolder::GetFolders");
  return counts_some(folder_list->get_Count(&folders), folders, "ITaskFolderCollection::get_Count");
}

}  // namespace

bool task_folder_exists(std::string_view path) {
  const ComThread com;
  const UniqueCom<ITaskService> service = connect();
  return bool(open_folder(service.get(), path));
}

bool remove_empty_task_folder(std::string_view path) {
  const ComThread com;
  const UniqueCom<ITaskService> service = connect();
  const UniqueCom<ITaskFolder> folder = open_folder(service.get(), path);
  if (!folder) return true;
  if (holds_anything(folder.get())) return false;
  const std::string_view::size_type cut = path.find_last_of('\\');
  const std::string parent_path = cut == 0 ? "\\" : std::string(path.substr(0, cut));
  const UniqueCom<ITaskFolder> parent = open_folder(service.get(), parent_path);
  if (!parent) return true;
  const HRESULT hr = parent->DeleteFolder(bstr(path.substr(cut + 1)).get(), 0);
  if (is_missing(hr)) return true;
  if (hr == HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)) return false;
  check_hr(hr, "ITaskFolder::DeleteFolder");
  return true;
}

}  // namespace pl::os
