// GDI+ for the kit's own drawing code; WIN32_LEAN_AND_MEAN leaves out what it needs, and
// the order of these includes matters.
#pragma once

// clang-format off
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
// clang-format on
