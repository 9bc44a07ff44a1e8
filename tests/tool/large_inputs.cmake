# cname over names of tens of thousands of characters, a cname of 10,000
# levels and a line that ends across the tool's read blocks. Every output
# must come back whole: the tool sizes its buffers from the input and the
# registered names, so a wrong size shows here as a crash or a cut text.
#
#   cmake -DTOOL=<cname> [-DEMULATOR=wine] -DWORK=<scratch> -P large_inputs.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# Runs the tool on the input file and compares its standard output with
# expected, and its exit status with 0.
function(expect_output label input expected)
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} --file ${input}
        WORKING_DIRECTORY ${WORK}
        OUTPUT_FILE ${WORK}/${label}.out
        ERROR_FILE ${WORK}/${label}.err
        RESULT_VARIABLE status)
    file(READ ${WORK}/${label}.out actual)
    if(NOT status EQUAL 0 OR NOT actual STREQUAL expected)
        string(LENGTH "${actual}" actual_length)
        string(LENGTH "${expected}" expected_length)
        message("FAIL ${label}: status ${status}, ${actual_length} bytes written, ${expected_length} expected;"
                " see ${WORK}/${label}.out and .err")
        math(EXPR count "${failures} + 1")
        set(failures ${count} PARENT_SCOPE)
    else()
        message("ok   ${label}")
    endif()
endfunction()

# ---- names of 10,000 and 20,000 characters ----
# (A Windows command line holds at most 32,767 characters, which bounds the
# names given as arguments.)
string(REPEAT "a" 10000 lib)
string(REPEAT "c" 10000 cell)
string(REPEAT "v" 10000 view)
string(REPEAT "i" 10000 ident)
string(REPEAT "n" 10000 new_lib)
string(REPEAT "x" 20000 new_cell)
string(REPEAT "w" 20000 new_view)
set(binding "@${lib}.${cell}(${view})")
set(new_binding "@${new_lib}.${new_cell}(${new_view})")
string(REPEAT "y" 5000 short_cell)
string(REPEAT "z" 5000 short_view)
set(long "${binding}:${ident}(2147483647)${binding}:${ident}")
file(WRITE ${WORK}/long.cnames "${long}\n")
file(WRITE ${WORK}/long.tsv "${cell}\t${new_lib}\t${new_cell}\t${view}\n${new_cell}\t${new_lib}\t${new_cell}\t${new_view}\n")
file(WRITE ${WORK}/cell.txt "${cell}\n")

expect_output(long_print long.cnames "${long}\n" print)
expect_output(long_up long.cnames "${binding}:${ident}(2147483647)\n" print --up 1)
expect_output(long_from long.cnames "${binding}:${ident}\n" print --from 1)
expect_output(long_rename long.cnames "${new_binding}:${ident}(2147483647)${new_binding}:${ident}\n"
    rename --map long.tsv)
expect_output(long_replace long.cnames "@${lib}.${short_cell}(${short_view}):${ident}(2147483647)${binding}:${ident}\n"
    replace ${cell} ${view} ${short_cell} ${short_view})
file(WRITE ${WORK}/short.cnames "@l.c(v):i\n")
expect_output(short_replace_long short.cnames "@l.${cell}(${view}):i\n" replace c v ${cell} ${view})
expect_output(long_new_name cell.txt "${new_cell}\n" new-name --map long.tsv)
set(level "\"library\":\"${lib}\",\"cell\":\"${cell}\",\"view\":\"${view}\",\"bound\":true")
set(absent "\"library\":null,\"cell\":null,\"view\":null,\"bound\":false")
expect_output(long_json long.cnames
    "{\"cname\":\"${long}\",\"levels\":[{\"level\":0,\"identifier\":null,\"index\":null,${level}},{\"level\":1,\"identifier\":\"${ident}\",\"index\":2147483647,${level}},{\"level\":2,\"identifier\":\"${ident}\",\"index\":null,${absent}}]}\n"
    parse --json)

# ---- a cname of 10,000 levels, every index as wide as an index gets ----
set(step ":i(2147483647)@l.c(v)")
string(REPEAT "${step}" 9999 steps)
set(deep "@top.top(sch)${steps}:leaf(2147483647)")
file(WRITE ${WORK}/deep.cnames "${deep}\n")
string(REPEAT "L" 100 deep_lib)
string(REPEAT "V" 100 deep_view)
file(WRITE ${WORK}/deep.tsv "c\t${deep_lib}\tc\t${deep_view}\n")
string(REPEAT ":i(2147483647)@${deep_lib}.c(${deep_view})" 9999 renamed_steps)
string(REPEAT "${step}" 9998 later_steps)

expect_output(deep_print deep.cnames "${deep}\n" print)
expect_output(deep_up_to_top deep.cnames "@top.top(sch)\n" print --up 10000)
expect_output(deep_up deep.cnames "@top.top(sch):i(2147483647)\n" print --up 9999)
expect_output(deep_from deep.cnames "@l.c(v):leaf(2147483647)\n" print --from 9999)
expect_output(deep_rename deep.cnames "@top.top(sch)${renamed_steps}:leaf(2147483647)\n" rename --map deep.tsv)
expect_output(deep_replace deep.cnames "@top.top(sch):i(2147483647)@l.${cell}(${view})${later_steps}:leaf(2147483647)\n"
    replace c v ${cell} ${view})

# The table: the cname, a header, 10,001 rows and a blank line.
execute_process(COMMAND ${EMULATOR} ${TOOL} parse --file deep.cnames
    WORKING_DIRECTORY ${WORK} OUTPUT_FILE ${WORK}/deep_parse.out RESULT_VARIABLE status)
file(STRINGS ${WORK}/deep_parse.out rows REGEX "^  [0-9]")
list(LENGTH rows row_count)
list(GET rows -1 last_row)
if(NOT status EQUAL 0 OR NOT row_count EQUAL 10001 OR NOT last_row MATCHES "^  10000  leaf +2147483647  - +- +- +no$")
    message("FAIL deep_parse: status ${status}, ${row_count} rows, last row '${last_row}'")
    math(EXPR failures "${failures} + 1")
else()
    message("ok   deep_parse")
endif()

# ---- a "\r\n" whose "\r" ends one 64 KiB read block and whose "\n" starts the next ----
math(EXPR filler "65536 - 1 - 8")
string(REPEAT "a" ${filler} name)
file(WRITE ${WORK}/blocks.cnames "@l.c(v):${name}\r\n@l.c(v):b\r\n")
expect_output(block_boundary blocks.cnames "@l.c(v):${name}\n@l.c(v):b\n" print)

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} failed")
endif()
