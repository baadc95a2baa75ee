// The Task Scheduler's folders through its own interface, against Wine's real scheduler.
#include <windows.h>

#include <gtest/gtest.h>
#include <taskschd.h>

#include <string>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "pl_core/os/os.h"

namespace pl {
namespace {

template <typename T>
using Com = base::UniqueCom<T>;
using Bstr = base::UniqueBstr;
Bstr bstr(const std::wstring& text) {
  return Bstr(::SysAllocString(text.c_str()));
}

constexpr wchar_t FOLDER[] = L"PelarinFolderTest";
constexpr char FOLDER_PATH[] = "\\PelarinFolderTest";

// A task that never runs: registered only to occupy the folder.
constexpr wchar_t TASK_XML[] =
    LR"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Settings><Enabled>false</Enabled></Settings>
  <Actions><Exec><Command>C:\windows\system32\cmd.exe</Command></Exec></Actions>
</Task>
)";

// Makes and cleans up folders as a parent's own tool would, beside the seam under test.
struct TaskFolderWin : ::testing::Test {
  void SetUp() override {
    // An earlier test may have put this thread in an apartment of its own already.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    entered = SUCCEEDED(com);
    ASSERT_TRUE(entered || com == RPC_E_CHANGED_MODE);
    ASSERT_EQ(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskService, reinterpret_cast<void**>(service.put())),
              S_OK);
    const VARIANT none{};
    ASSERT_EQ(service->Connect(none, none, none, none), S_OK);
    ASSERT_EQ(service->GetFolder(bstr(L"\\").get(), root.put()), S_OK);
    clean_up();
  }
  void TearDown() override {
    if (root) clean_up();
    root.reset();
    service.reset();
    if (entered) ::CoUninitialize();
  }
  Com<ITaskFolder> make_folder() {
    Com<ITaskFolder> folder;
    const VARIANT none{};
    EXPECT_EQ(root->CreateFolder(bstr(FOLDER).get(), none, folder.put()), S_OK);
    return folder;
  }
  void clean_up() {
    Com<ITaskFolder> folder;
    if (root->GetFolder(bstr(FOLDER).get(), folder.put()) != S_OK) return;
    folder->DeleteTask(bstr(L"Occupant").get(), 0);
    folder.reset();
    root->DeleteFolder(bstr(FOLDER).get(), 0);
  }

  bool entered = false;
  Com<ITaskService> service;
  Com<ITaskFolder> root;
};

TEST_F(TaskFolderWin, AnEmptyFolderIsDeleted) {
  make_folder();
  ASSERT_TRUE(os::task_folder_exists(FOLDER_PATH));

  EXPECT_TRUE(os::remove_empty_task_folder(FOLDER_PATH));

  EXPECT_FALSE(os::task_folder_exists(FOLDER_PATH));
  EXPECT_TRUE(os::remove_empty_task_folder(FOLDER_PATH));  // gone already: nothing to do
}

TEST_F(TaskFolderWin, AFolderHoldingATaskStays) {
  Com<ITaskFolder> folder = make_folder();
  ASSERT_TRUE(folder);
  Com<IRegisteredTask> task;
  const VARIANT none{};
  ASSERT_EQ(
      folder->RegisterTask(bstr(L"Occupant").get(), bstr(TASK_XML).get(), TASK_CREATE_OR_UPDATE,
                           none, none, TASK_LOGON_NONE, none, task.put()),
      S_OK);

  EXPECT_FALSE(os::remove_empty_task_folder(FOLDER_PATH));

  EXPECT_TRUE(os::task_folder_exists(FOLDER_PATH));
}

}  // namespace
}  // namespace pl
