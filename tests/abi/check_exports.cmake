# Checks the built library's dynamic symbol tables against norvane.def.
#
#   cmake -DFORMAT=elf -DLIB=libnorvane.so -DDEF=norvane.def -DNM=nm -P check_exports.cmake
#   cmake -DFORMAT=pe -DLIB=norvane.dll -DDEF=norvane.def -DOBJDUMP=objdump -DNM=nm
#         -P check_exports.cmake
#
# elf: the defined dynamic symbols are exactly the names of the .def, and all
#   of them are functions.
# pe (32-bit): the export table holds exactly the names of the .def, each
#   exported by name and undecorated; each is defined in the DLL as a cdecl
#   function, whose symbol carries the leading underscore and nothing else
#   (stdcall would add @N); and every DLL it imports is a system DLL, so that
#   norvane.dll runs with nothing beside it.
#
# With -DSELF_CHECK=ON the script spoils the real tool output and the list of
# names in known ways instead, and fails unless every spoilt entry is reported:
# a checker that has stopped seeing faults, for instance because the tool's
# output format changed, must not pass quietly.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/NorvaneHelpers.cmake)

# The DLLs that every 32-bit Windows provides and that the runtime of a
# mingw-w64 build may import. Lower case.
set(SYSTEM_DLLS "^kernel32\\.dll$" "^msvcrt\\.dll$" "^ucrtbase\\.dll$" "^api-ms-win-crt-[a-z0-9-]+\\.dll$")

function(run_tool out_var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${rc}): ${err}")
    endif()
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# Tool output as a list of lines. Semicolons and brackets, which a CMake list
# would read as structure, are replaced first.
function(split_lines text out_var)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Reports the names that only one of the two lists holds.
function(compare_names expected actual problems_var)
    set(problems ${${problems_var}})
    set(extra ${actual})
    set(missing ${expected})
    if(expected)
        list(REMOVE_ITEM extra ${expected})
    endif()
    if(actual)
        list(REMOVE_ITEM missing ${actual})
    endif()
    if(extra)
        list(JOIN extra ", " extra)
        list(APPEND problems "exported but not in norvane.def: ${extra}")
    endif()
    if(missing)
        list(JOIN missing ", " missing)
        list(APPEND problems "in norvane.def but not exported: ${missing}")
    endif()
    set(${problems_var} ${problems} PARENT_SCOPE)
endfunction()

# `nm -D --defined-only` of a shared object: its defined dynamic symbols,
# less the version definitions (type A).
function(check_elf nm_text expected problems_var)
    set(problems ${${problems_var}})
    split_lines("${nm_text}" lines)
    set(names "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) +([^ @]+)")
            continue()
        endif()
        set(type ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_2})
        if(type STREQUAL "A")
            continue()
        endif()
        list(APPEND names ${name})
        if(NOT type MATCHES "^[TWi]$")
            list(APPEND problems "${name} is exported but is not a function (nm type ${type})")
        endif()
    endforeach()
    compare_names("${expected}" "${names}" problems)
    set(${problems_var} ${problems} PARENT_SCOPE)
endfunction()

# `objdump -p` of a DLL: its export table and the DLLs it imports; `nm` of
# the same DLL: how each exported function is defined.
function(check_pe dump_text nm_text expected problems_var)
    set(problems ${${problems_var}})
    split_lines("${dump_text}" lines)
    set(names "")
    set(imports "")
    set(addresses 0)
    set(in_names FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*DLL Name: *(.*[^ ])")
            list(APPEND imports "${CMAKE_MATCH_1}")
        elseif(line MATCHES "Export RVA$")
            math(EXPR addresses "${addresses} + 1")
        elseif(line MATCHES "Forwarder RVA")
            list(APPEND problems "forwarded export: ${line}")
        elseif(line MATCHES "^<Ordinal/Name Pointer> Table")
            set(in_names TRUE)
        elseif(in_names AND line MATCHES "^[ \t]*<[ 0-9]+>.*[ \t]([^ \t]+)$")
            list(APPEND names ${CMAKE_MATCH_1})
        elseif(in_names AND line MATCHES "^[ \t]*$")
            set(in_names FALSE)
        endif()
    endforeach()

    list(LENGTH names named)
    if(NOT addresses EQUAL named)
        list(APPEND problems "${addresses} exported addresses but ${named} exported names: some export by ordinal only")
    endif()
    foreach(name IN LISTS names)
        if(name MATCHES "^[_@?]|@[0-9]*$")
            list(APPEND problems "decorated export name: ${name}")
        endif()
    endforeach()
    compare_names("${expected}" "${names}" problems)

    # i686 cdecl: `_name`; stdcall is `_name@N`, fastcall `@name@N`. The
    # linker's stdcall fixup resolves a .def name to `_name@N` and adds `_name`
    # as an alias, so the decorated forms must be absent, not only `_name` there.
    split_lines("${nm_text}" symbols)
    foreach(name IN LISTS expected)
        if("${symbols}" MATCHES "(^|;)[0-9a-fA-F]+ T (_${name}@[0-9]+|@${name}@[0-9]+)(;|$)")
            list(APPEND problems "${name} is defined as ${CMAKE_MATCH_2}, not as the cdecl function _${name}")
        elseif(NOT "${symbols}" MATCHES "(^|;)[0-9a-fA-F]+ T _${name}(;|$)")
            list(APPEND problems "${name} is not defined as the cdecl function _${name}")
        endif()
    endforeach()

    foreach(dll IN LISTS imports)
        string(TOLOWER "${dll}" lower)
        set(allowed FALSE)
        foreach(pattern IN LISTS SYSTEM_DLLS)
            if(lower MATCHES "${pattern}")
                set(allowed TRUE)
            endif()
        endforeach()
        if(NOT allowed)
            list(APPEND problems "imports a DLL that is not a system DLL: ${dll}")
        endif()
    endforeach()
    if(NOT imports)
        list(APPEND problems "no import table found: objdump output not understood")
    endif()
    set(${problems_var} ${problems} PARENT_SCOPE)
endfunction()

foreach(var FORMAT LIB DEF NM)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "-D${var}=... is required")
    endif()
endforeach()
norvane_read_exports(${DEF} expected)
if(NOT expected)
    message(FATAL_ERROR "no exported names read from ${DEF}")
endif()

if(FORMAT STREQUAL "elf")
    run_tool(nm_text ${NM} -D --defined-only ${LIB})
elseif(FORMAT STREQUAL "pe")
    run_tool(dump_text ${OBJDUMP} -p ${LIB})
    run_tool(nm_text ${NM} ${LIB})
else()
    message(FATAL_ERROR "FORMAT must be elf or pe, not '${FORMAT}'")
endif()

set(problems "")
if(NOT SELF_CHECK)
    if(FORMAT STREQUAL "elf")
        check_elf("${nm_text}" "${expected}" problems)
    else()
        check_pe("${dump_text}" "${nm_text}" "${expected}" problems)
    endif()
    if(problems)
        list(JOIN problems "\n  " report)
        message(FATAL_ERROR "${LIB} does not keep the promise of ${DEF}:\n  ${report}")
    endif()
    list(LENGTH expected count)
    message(STATUS "${LIB}: exactly the ${count} names of ${DEF}")
    return()
endif()

# Self-check: one call dropped from the list and one unknown call added to it,
# and in the tool output one name of each kind of fault.
list(GET expected -1 dropped)
list(REMOVE_ITEM expected ${dropped})
list(APPEND expected dsNoSuchCall)
set(wanted
    "exported but not in norvane.def:.* ${dropped}(,|$)"
    "in norvane.def but not exported:.* dsNoSuchCall(,|$)")
if(FORMAT STREQUAL "elf")
    string(APPEND nm_text "0000000000004010 B norvaneLeakedTable\n")
    list(APPEND wanted
        "exported but not in norvane.def:.* norvaneLeakedTable(,|$)"
        "norvaneLeakedTable is exported but is not a function")
    check_elf("${nm_text}" "${expected}" problems)
else()
    list(GET expected 0 decorated)
    list(GET expected 1 stdcall)
    string(REGEX REPLACE "(\\] +)${decorated}\n" "\\1_${decorated}@12\n" dump_text "${dump_text}")
    string(REGEX REPLACE "(Export Address Table -- [^\n]*\n)" "\\1\t[  99] +base[ 100] 9999 Export RVA\n"
           dump_text "${dump_text}")
    string(APPEND dump_text "\tDLL Name: libstdc++-6.dll\n\tDLL Name: libwinpthread-1.dll\n")
    string(REGEX MATCH "[0-9a-fA-F]+ T _${stdcall}\n" alias "${nm_text}")
    string(REPLACE "\n" "@8\n" alias "${alias}")
    string(APPEND nm_text "${alias}")
    list(APPEND wanted
        "decorated export name: _${decorated}@12"
        "in norvane.def but not exported:.* ${decorated}(,|$)"
        "some export by ordinal only"
        "${stdcall} is defined as _${stdcall}@8, not as the cdecl function"
        "dsNoSuchCall is not defined as the cdecl function"
        "not a system DLL: libstdc\\+\\+-6.dll"
        "not a system DLL: libwinpthread-1.dll")
    check_pe("${dump_text}" "${nm_text}" "${expected}" problems)
endif()

set(unreported "")
foreach(pattern IN LISTS wanted)
    set(seen FALSE)
    foreach(problem IN LISTS problems)
        if(problem MATCHES "${pattern}")
            set(seen TRUE)
        endif()
    endforeach()
    if(NOT seen)
        list(APPEND unreported "${pattern}")
    endif()
endforeach()
list(JOIN problems "\n  " report)
if(unreported)
    list(JOIN unreported "\n  " missing)
    message(FATAL_ERROR "the export check missed spoilt entries:\n  ${missing}\nit reported:\n  ${report}")
endif()
message(STATUS "every spoilt entry was reported:\n  ${report}")
