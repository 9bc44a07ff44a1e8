# Runs the cname cases of one folder and compares what the tool writes with
# the expected files, byte for byte.
#
#   cmake -DTOOL=<cname> [-DEMULATOR=wine] -DCASES=<folder> -DWORK=<scratch>
#         -DVERSION=<x.y.z> [-DUPDATE=ON] -P run_golden.cmake
#
# A case is a set of files named after it in the folder:
#   NAME.args    the arguments, one a line (required; none may be empty or
#                hold a ';')
#   NAME.in      standard input (none: empty)
#   NAME.out     expected standard output (none: empty); @VERSION@ stands for
#                the project version
#   NAME.err     expected standard error (none: empty)
#   NAME.status  expected exit status (none: 0)
# The tool runs in the folder, so arguments name the files there directly.
# With UPDATE=ON the expected files are rewritten from what the tool wrote,
# to be read over before they are kept.
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/empty "")
file(GLOB cases RELATIVE ${CASES} ${CASES}/*.args)
list(SORT cases)
if(NOT cases)
    message(FATAL_ERROR "no cases in ${CASES}")
endif()

set(failed "")
foreach(args_file IN LISTS cases)
    string(REGEX REPLACE "\\.args$" "" case ${args_file})
    # One argument a line.
    file(READ ${CASES}/${args_file} text)
    string(REPLACE "\n" ";" args "${text}")

    set(input ${WORK}/empty)
    if(EXISTS ${CASES}/${case}.in)
        set(input ${CASES}/${case}.in)
    endif()
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${args}
        WORKING_DIRECTORY ${CASES}
        INPUT_FILE ${input}
        OUTPUT_FILE ${WORK}/${case}.out
        ERROR_FILE ${WORK}/${case}.err
        RESULT_VARIABLE status)

    set(expected_status 0)
    if(EXISTS ${CASES}/${case}.status)
        file(STRINGS ${CASES}/${case}.status expected_status)
    endif()

    if(UPDATE)
        foreach(stream out err)
            file(REMOVE ${CASES}/${case}.${stream})
            file(SIZE ${WORK}/${case}.${stream} size)
            if(size GREATER 0)
                file(COPY_FILE ${WORK}/${case}.${stream} ${CASES}/${case}.${stream})
            endif()
        endforeach()
        file(REMOVE ${CASES}/${case}.status)
        if(NOT status EQUAL 0)
            file(WRITE ${CASES}/${case}.status "${status}\n")
        endif()
        continue()
    endif()

    set(problems "")
    if(NOT status STREQUAL expected_status)
        list(APPEND problems "exit status ${status}, expected ${expected_status}")
    endif()
    foreach(stream out err)
        # Compared as files: the outputs may hold any byte.
        set(expected ${WORK}/empty)
        if(EXISTS ${CASES}/${case}.${stream})
            set(expected ${CASES}/${case}.${stream})
            file(STRINGS ${expected} versioned REGEX "@VERSION@")
            if(versioned)
                file(READ ${expected} text)
                string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
                set(expected ${WORK}/${case}.${stream}.expected)
                file(WRITE ${expected} "${text}")
            endif()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${WORK}/${case}.${stream}
            RESULT_VARIABLE different OUTPUT_QUIET ERROR_QUIET)
        if(different)
            list(APPEND problems "${stream} differs from ${expected}: see ${WORK}/${case}.${stream}")
        endif()
    endforeach()
    if(problems)
        list(JOIN problems "\n    " problems)
        message("FAIL ${case}:\n    ${problems}")
        list(APPEND failed ${case})
    else()
        message("ok   ${case}")
    endif()
endforeach()

if(failed)
    message(FATAL_ERROR "failed: ${failed}")
endif()
