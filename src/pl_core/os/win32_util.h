// Shared by the Win32 side of the seam: the base library's text conversion and owning
// handles, by their short names.
#pragma once

#include "base/utf.h"
#include "base/win32_handles.h"

namespace pl::os {

using base::narrow;
using base::widen;

using base::UniqueBstr;
using base::UniqueCom;
using base::UniqueFile;
using base::UniqueHandle;
using base::UniqueKey;
using base::UniqueLocal;
using base::UniqueService;

}  // namespace pl::os
