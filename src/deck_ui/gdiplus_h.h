// GDI+ for the kit's own drawing code; WIN32_LEAN_AND_MEAN leaves out what it needs.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
