// What an error that reached a boundary (a guard's tick, a panel's job) says.
#pragma once

#include <exception>
#include <string>

namespace pl {

// The error's message as valid UTF-8; a thrown value that is no std::exception has
// none, and reads "未知的錯誤".
std::string error_text(const std::exception_ptr& e);

}  // namespace pl
