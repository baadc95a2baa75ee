# The DLLs of Windows that the program uses beyond its import table. Windows loads the
# import table before the program's first line runs, searching the program's own folder
# first for every DLL that is not a KnownDLL; so the table names KnownDLLs only (kernel32,
# user32, gdi32, advapi32, shell32, ole32, oleaut32, msvcrt, ws2_32), and each DLL here is
# delay-loaded: on its first call, from System32 alone (src/base/system_dll_win32.cpp).
# A DLL the program starts to use is one more name here, and one more canary in
# tests/CMakeLists.txt. COM servers (taskschd) are loaded by COM from their registered full
# path and need no entry here.
set(PL_SYSTEM_DLLS bcrypt comctl32 d2d1 dwmapi dwrite gdiplus msimg32 netapi32 oleacc
                   shlwapi usp10 wtsapi32)

add_library(system_dlls INTERFACE)
# The loader's hooks live in the base library; the linker is told to look for them there
# before it settles for the run-time's empty ones.
if(MSVC)
  target_link_libraries(system_dlls INTERFACE delayimp ${PL_SYSTEM_DLLS})
  foreach(dll ${PL_SYSTEM_DLLS})
    target_link_options(system_dlls INTERFACE /DELAYLOAD:${dll}.dll)
  endforeach()
  target_link_options(system_dlls INTERFACE /INCLUDE:__pfnDliNotifyHook2
                      /INCLUDE:__pfnDliFailureHook2)
elseif(WIN32)
  # MinGW has no /DELAYLOAD: each DLL gets a delay-load import library, made from the
  # toolchain's own import library of it.
  foreach(dll ${PL_SYSTEM_DLLS})
    find_library(PL_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
    set(out ${CMAKE_BINARY_DIR}/delay/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIB=${PL_IMPORT_${dll}} -DDLL=${dll} -DOUT=${out}
              -P ${CMAKE_CURRENT_LIST_DIR}/delay_lib.cmake
      DEPENDS ${PL_IMPORT_${dll}} ${CMAKE_CURRENT_LIST_DIR}/delay_lib.cmake
      VERBATIM)
    list(APPEND delay_libs ${out})
  endforeach()
  add_custom_target(system_dll_libs DEPENDS ${delay_libs})
  add_dependencies(system_dlls system_dll_libs)
  target_link_libraries(system_dlls INTERFACE ${delay_libs})
  target_link_options(system_dlls INTERFACE -Wl,-u,__pfnDliNotifyHook2
                      -Wl,-u,__pfnDliFailureHook2)
endif()
