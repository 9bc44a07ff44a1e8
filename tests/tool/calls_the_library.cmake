# cname is a plain host of the shared library: every call it makes goes to
# the library's exports. On Linux the program defines none of the exported
# names and none of the library's own (C++ names in namespace norvane); on
# Windows it imports every exported name it uses from norvane.dll.
#
#   cmake -DTOOL=<cname> -DDEF=<norvane.def> -DFORMAT=elf|pe -DNM=<nm> [-DOBJDUMP=<objdump>] -P calls_the_library.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${DEF} lines)
set(exports "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
        list(APPEND exports ${CMAKE_MATCH_1})
    endif()
endforeach()

if(FORMAT STREQUAL "elf")
    execute_process(COMMAND ${NM} --defined-only ${TOOL} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    foreach(name IN LISTS exports)
        if(symbols MATCHES "[ \n]${name}\n")
            message(FATAL_ERROR "cname defines ${name} itself instead of calling the library's")
        endif()
    endforeach()
    execute_process(COMMAND ${NM} --defined-only --demangle ${TOOL} OUTPUT_VARIABLE demangled COMMAND_ERROR_IS_FATAL ANY)
    if(demangled MATCHES "[ \n](norvane::[^\n]*)")
        message(FATAL_ERROR "cname defines the library's own ${CMAKE_MATCH_1}")
    endif()
else()
    execute_process(COMMAND ${OBJDUMP} -p ${TOOL} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(FIND "${headers}" "DLL Name: norvane.dll" at)
    if(at LESS 0)
        message(FATAL_ERROR "cname.exe does not import norvane.dll")
    endif()
    string(SUBSTRING "${headers}" ${at} -1 imports)
    # The import list ends at a blank line; each name keeps its line end,
    # the last one included.
    string(REGEX REPLACE "\n\n.*" "\n" imports "${imports}")
    foreach(name dsStartParseCname nvGetUpdatedCPath dsRegisterCell nvGetNewCellName nvReplaceCellView nvGetParent nvCheckCname)
        if(NOT imports MATCHES "[ \t]${name}\n")
            message(FATAL_ERROR "cname.exe does not import ${name} from norvane.dll")
        endif()
    endforeach()
endif()
message("ok")
