# The bundled example: examples/design.cnames holds only valid cnames, each
# written the way the library prints it, and the rename of the design with
# examples/renames.tsv rewrites every line into a valid cname again.
#
#   cmake -DTOOL=<cname> [-DEMULATOR=wine] -DEXAMPLES=<examples> -DWORK=<scratch> -P example_run.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})

function(run_tool label)
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN}
        OUTPUT_FILE ${WORK}/${label}.out ERROR_FILE ${WORK}/${label}.err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${label}: exit status ${status}; see ${WORK}/${label}.err")
    endif()
endfunction()

function(expect_same_file label expected actual)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${label}: ${actual} differs from ${expected}")
    endif()
endfunction()

run_tool(reprint print --file ${EXAMPLES}/design.cnames)
expect_same_file(reprint ${EXAMPLES}/design.cnames ${WORK}/reprint.out)

run_tool(rename rename --map ${EXAMPLES}/renames.tsv --file ${EXAMPLES}/design.cnames)
file(STRINGS ${EXAMPLES}/design.cnames design)
file(STRINGS ${WORK}/rename.out renamed)
list(LENGTH design design_lines)
list(LENGTH renamed renamed_lines)
if(NOT design_lines EQUAL renamed_lines)
    message(FATAL_ERROR "rename wrote ${renamed_lines} lines for ${design_lines}")
endif()
# The table's warnings come first; the summary is the last line.
file(READ ${WORK}/rename.err summary)
string(REGEX REPLACE "[^\n]*renames.tsv:[0-9]+: [^\n]*\n" "" summary "${summary}")
if(NOT summary MATCHES "^cname: rename: ${design_lines} lines, ([1-9][0-9]*) changed, ([0-9]+) matched no row, 0 invalid\n$")
    message(FATAL_ERROR "unexpected summary: ${summary}")
endif()
math(EXPR counted "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
if(NOT counted EQUAL design_lines)
    message(FATAL_ERROR "the summary counts ${counted} lines of ${design_lines}: ${summary}")
endif()
# Every line that a row matched differs from its input, and no other does.
set(differing 0)
foreach(before after IN ZIP_LISTS design renamed)
    if(NOT before STREQUAL after)
        math(EXPR differing "${differing} + 1")
    endif()
endforeach()
if(NOT differing EQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${differing} lines differ, the summary says ${CMAKE_MATCH_1} changed")
endif()

# The renamed cnames read back and print as they are. Each new cell of the
# table is either absent from its cell column or renamed to itself there, so
# a second pass changes nothing.
run_tool(renamed_reprint print --file ${WORK}/rename.out)
expect_same_file(renamed_reprint ${WORK}/rename.out ${WORK}/renamed_reprint.out)
run_tool(rename_again rename --map ${EXAMPLES}/renames.tsv --file ${WORK}/rename.out)
expect_same_file(rename_again ${WORK}/rename.out ${WORK}/rename_again.out)
file(READ ${WORK}/rename_again.err again)
string(REGEX REPLACE "[^\n]*renames.tsv:[0-9]+: [^\n]*\n" "" again "${again}")
if(NOT again STREQUAL "cname: rename: ${design_lines} lines, 0 changed, ${design_lines} matched no row, 0 invalid\n")
    message(FATAL_ERROR "a second pass counts changes: ${again}")
endif()
message("ok   ${design_lines} lines; ${summary}")
