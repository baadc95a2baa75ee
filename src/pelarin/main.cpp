// The program's entry: one file plays the guard, the self-check and the control panel.
#include <windows.h>

#include "pelarin/core/app_info.h"
#include "pelarin/panel_start.h"
#include "pelarin/selftest.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/guard_service.h"
#include "pl_core/os/os.h"

int wmain(int, wchar_t**) {
  // Never load a DLL from the folder the parent happened to save the program in.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const std::vector<std::string> args = pl::os::process_args();
  if (pelarin::has_switch(args, pelarin::ENFORCE_FLAG)) {
    return pl::enforce_loop();
  }
  if (pelarin::has_switch(args, pl::SERVICE_FLAG)) return pl::serve_guard();
  if (pelarin::has_switch(args, pelarin::SELFTEST_FLAG)) return pelarin::selftest();
  return pelarin::run_panel(args);
}
