// The way to the control panel: the running program file, the administrator gate, the
// password gate and the reading of the settings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "deck_ui/widget.h"
#include "pelarin/core/forgotten_password.h"
#include "pl_core/data_folder.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/config.h"

namespace pelarin {

// The main window's title: name, edition tag and the build suffix, fixed at start.
const std::string& app_title();
// The folder that holds the running program file.
const std::filesystem::path& program_folder();
// The running program file, held open from the panel's start on, so that nobody can put
// another file in its place before the guard's copy is taken from it. Throws
// os::SystemError when it cannot be opened (tried again at the next call).
const pl::os::HeldFile& own_program();
std::optional<std::time_t> _mtime();

// Without administrator rights, relaunches through the elevation prompt once. true: go on
// in this process; false: end it with exit code 0.
bool require_admin(const std::vector<std::string>& args, const pl::Elevation& how);
// The password gate. Its prompt offers 忘記密碼…, through which an administrator of the
// computer, checked through `accounts`, clears the password and goes in.
bool ask_password(deck::Window& root, const pl::Config& cfg, const pl::Accounts& accounts);

// The settings as this process may read them, the last sound ones while the file is
// damaged. After enabling, the data folder admits the Administrators only, and without
// their rights a refusal looks like a file held for a moment: then there is no waiting for
// it. A folder that someone else made gives the defaults. Throws pl::Error.
pl::Settings read_settings(bool admin, const pl::FolderControl& folder);
// Whether the panel may not read the data folder, someone else having made it; only
// administrators can tell, since the program's own folder shuts others out.
bool foreign_settings(bool admin, const pl::FolderControl& folder);

}  // namespace pelarin
