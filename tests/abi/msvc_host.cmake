# Installs the build into a fresh prefix, builds msvc_host.c there as an
# MSVC-ABI program with clang and lld-link (lld-link's defaults: /safeseh on
# x86), beside the installed norvane.dll, and runs it.
#
#   cmake -DBUILD=<build tree> -DWORK=<scratch> -DSOURCE=msvc_host.c
#         -DTRIPLE=i686-pc-windows-msvc -DMACHINE=i386 -DCLANG=clang
#         -DLLD_LINK=lld-link -DDLLTOOL=llvm-dlltool [-DEMULATOR=wine]
#         [-DVARIANTS=default,stdcall] -P msvc_host.cmake
#
# The stdcall variant builds the host with stdcall as its default calling
# convention (MSVC's /Gz), which norvane.h must override for every call and
# for the callback.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\nfailed (${rc}):\n${out}${err}")
    endif()
endfunction()

if(NOT VARIANTS)
    set(VARIANTS default)
endif()
string(REPLACE "," ";" VARIANTS "${VARIANTS}")
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# An import library for the one kernel32 call the host makes.
if(MACHINE STREQUAL "i386")
    set(exit_process "ExitProcess@4")
else()
    set(exit_process "ExitProcess")
endif()
file(WRITE ${WORK}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n    ${exit_process}\n")
run(${DLLTOOL} -m ${MACHINE} -k -d ${WORK}/kernel32.def -l ${WORK}/kernel32.lib)

foreach(variant IN LISTS VARIANTS)
    set(flags "")
    if(variant STREQUAL "stdcall")
        set(flags -mrtd)
    endif()
    set(object ${WORK}/msvc_host_${variant}.obj)
    set(program ${prefix}/bin/msvc_host_${variant}.exe)
    run(${CLANG} --target=${TRIPLE} ${flags} -ffreestanding -nostdlib -O2
        -Wall -Wextra -Wpedantic -Werror -std=c99
        "-DNORVANE_API=__declspec(dllimport)" -I${prefix}/include -c ${SOURCE} -o ${object})
    run(${LLD_LINK} /nologo /entry:hostMain /subsystem:console /nodefaultlib /out:${program}
        ${object} ${prefix}/lib/norvane.lib ${WORK}/kernel32.lib)
    execute_process(COMMAND ${EMULATOR} ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${program} (${variant}): check ${rc} failed\n${out}${err}")
    endif()
    message(STATUS "${variant}: every check passed")
endforeach()
