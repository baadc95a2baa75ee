#include "pl_core/error_text.h"

#include <stdexcept>

#include "pl_core/text_codec.h"

namespace pl {

std::string error_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return repair_utf8(x.what());  // a library's message may come in another code page
  } catch (...) {
    return "未知的錯誤";
  }
}

}  // namespace pl
