// Whose the data folder is. Standard accounts may create folders under ProgramData, so a
// child could make ours before the parent first enables, fill it and keep it: the folder
// is made closed from its first moment, a folder someone else made is never used, and
// what the program did not put in its own folder goes before anything there is read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/log_sink.h"

namespace pl {

// What judging and replacing the folder asks of the system: the data folder's piece of the
// record of seams (enforcement/seams.h), which the policy core's save takes as the system's.
struct FolderControl {
  std::function<std::filesystem::path()> machine_program_data;
  std::function<std::optional<std::string>(const std::filesystem::path&)> owner;
  // Whether an account (SID text) is an administrator; nullopt when that cannot be read.
  std::function<std::optional<bool>(std::string_view sid)> in_administrators;
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};
FolderControl system_folder();

// SYSTEM, the Administrators group, the running account or an administrator's account:
// an owner whose entries are ours. An owner that cannot be read is nobody's we know.
bool trusted_owner(const std::optional<std::string>& sid, const FolderControl& folder);

// Whether the data folder lies in the machine's own program-data folder: only there is it
// closed to everybody else. The self-check's temporary one keeps the rights of its place.
bool in_machine_program_data(const FolderControl& folder);

// Creates the data folder, with its parents, when it is missing: in the machine's
// program-data folder with its final rights at once. Throws os::SystemError.
void make_data_dir(const FolderControl& folder = system_folder());

// The data folder exists in the machine's program-data folder and its owner is not one
// of ours: nothing in it is read, and the first writer replaces it.
bool data_dir_foreign(const FolderControl& folder = system_folder());

// Before the first write into the data folder: a link there is removed, a foreign folder
// is renamed aside and deleted as far as it can be, and a missing one is created. When the
// foreign folder cannot be renamed (a process holds it open) nothing is written and an
// Error says what to do.
void claim_data_dir(const LogSink& log, const FolderControl& folder);

// Enabling and every update, before any record in the folder is read: claims it, then
// deletes every entry that is not a file of the program's own, by name and by owner, and
// names what went. Throws Error when something of that cannot be deleted.
void prepare_data_dir(const LogSink& log, const FolderControl& folder);

// The entries of a folder, links included as links; none when it cannot be read.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& dir);

// Deletes bottom-up and goes on past whatever cannot be deleted; links are removed, never
// followed.
void remove_tree(const std::filesystem::path& p);

}  // namespace pl
