# cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIB=... -DDLL=name -DOUT=... -P delay_lib.cmake
# A delay-load import library of one DLL, made from MinGW's ordinary import library of it:
# every function that library names (data cannot be delay-loaded, and none is used).
execute_process(COMMAND ${NM} --defined-only ${IMPORT_LIB} OUTPUT_VARIABLE symbols
                COMMAND_ERROR_IS_FATAL ANY)
# A function is a thunk (type T) beside its import slot.
string(REGEX MATCHALL "[0-9a-f]+ T [^\r\n]+" thunks "${symbols}")
set(def "LIBRARY ${DLL}.dll\nEXPORTS\n")
foreach(line ${thunks})
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
  string(APPEND def "${name}\n")
endforeach()
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --output-delaylib ${OUT}
                COMMAND_ERROR_IS_FATAL ANY)
