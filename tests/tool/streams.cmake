# cname against what real runs do to it: both streams joined into one file,
# a full disk, a reader that goes away with SIGPIPE ignored, named pipes,
# hostile arguments, a line of 100,000 '@' against a table field of 1 MB,
# and non-ASCII file names and arguments.
#
#   cmake -DTOOL=<cname> [-DEMULATOR=wine] -DWORK=<scratch> -P streams.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

function(fail label text)
    message("FAIL ${label}: ${text}")
    set(failures "${failures};${label}" PARENT_SCOPE)
endfunction()

# Runs the tool in WORK; sets <label>_status, <label>_out and <label>_err.
function(run label)
    cmake_parse_arguments(RUN "JOINED" "INPUT;OUTPUT" "" ${ARGN})
    set(out ${WORK}/${label}.out)
    if(RUN_OUTPUT)
        set(out ${RUN_OUTPUT})
    endif()
    set(err ${WORK}/${label}.err)
    if(RUN_JOINED)
        set(err ${out})
    endif()
    set(input ${WORK}/empty)
    file(WRITE ${WORK}/empty "")
    if(RUN_INPUT)
        set(input ${RUN_INPUT})
    endif()
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${RUN_UNPARSED_ARGUMENTS}
        WORKING_DIRECTORY ${WORK} INPUT_FILE ${input} OUTPUT_FILE ${out} ERROR_FILE ${err}
        RESULT_VARIABLE status TIMEOUT 300)
    set(${label}_status "${status}" PARENT_SCOPE)
    if(EXISTS ${out} AND NOT out STREQUAL "/dev/full")
        file(READ ${out} text)
        set(${label}_out "${text}" PARENT_SCOPE)
    endif()
    if(NOT RUN_JOINED)
        file(READ ${err} text)
        set(${label}_err "${text}" PARENT_SCOPE)
    endif()
endfunction()

# A macro, so that fail() records in the script's own scope.
macro(expect label what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        string(SUBSTRING "${actual}" 0 400 shown)
        fail(${label} "${what} is '${shown}', expected '${expected}'")
    endif()
endmacro()

# ---- standard output and standard error joined into one file ----
# 4,000 lines with an invalid one every 400: every line of the joined file
# is a whole output line (3,990 printed, 10 passed on as they are), a whole
# message or the summary, and each message follows the output line of the
# line it reports.
set(lines "")
foreach(i RANGE 1 4000)
    math(EXPR invalid "${i} % 400")
    if(invalid EQUAL 0)
        string(APPEND lines "@mem.c${i}(sch\n")
    else()
        string(APPEND lines "@work.top(sch):u${i}@mem.c${i}(sym):q(${i})\n")
    endif()
endforeach()
file(WRITE ${WORK}/mix.cnames "${lines}")
run(joined JOINED print --file mix.cnames)
expect(joined "status" "${joined_status}" 1)
string(REPLACE "\n" ";" joined_lines "${joined_out}")
set(outputs 0)
set(messages 0)
foreach(line IN LISTS joined_lines)
    if(line MATCHES "^@work\\.top\\(sch\\):u[0-9]+@mem\\.c[0-9]+\\(sym\\):q\\([0-9]+\\)$"
       OR line MATCHES "^@mem\\.c[0-9]+\\(sch$")
        math(EXPR outputs "${outputs} + 1")
    elseif(line MATCHES "^mix\\.cnames:([0-9]+):[0-9]+: expected '\\)' after the view$")
        math(EXPR messages "${messages} + 1")
        if(NOT CMAKE_MATCH_1 EQUAL outputs)
            fail(joined "the message for line ${CMAKE_MATCH_1} follows output line ${outputs}")
            break()
        endif()
    elseif(NOT line STREQUAL "cname: print: 4000 lines, 3990 printed, 10 invalid, 0 without the level asked for"
           AND NOT line STREQUAL "")
        fail(joined "a torn line: '${line}'")
        break()
    endif()
endforeach()
expect(joined "whole output lines" "${outputs}" 4000)
expect(joined "whole messages" "${messages}" 10)

# ---- a big input, then a UTF-16 file: reaching the second file shows ----
string(REPEAT "@work.top(sch):I1@cells.mid(sym):I2(3)\n" 20000 big)
file(WRITE ${WORK}/big.cnames "${big}")
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/golden/print/utf16.cnames ${WORK}/utf16.cnames)

if(NOT EMULATOR)
    # A full disk: the first failed write ends the run with the system's
    # words and status 4, before the second file is read.
    run(full OUTPUT /dev/full print --file big.cnames --file utf16.cnames)
    expect(full "status" "${full_status}" 4)
    expect(full "stderr" "${full_err}" "cname: cannot write standard output: No space left on device\n")

    # SIGPIPE ignored, as under Python's subprocess: the closed pipe ends
    # the run quietly, with the status of the lines written, again before
    # the second file.
    execute_process(COMMAND sh -c
        "trap '' PIPE; { \"$0\" print --file big.cnames --file utf16.cnames 2>pipe.err; echo $? >pipe.status; } | head -1"
        ${TOOL} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE head_out RESULT_VARIABLE shell_status TIMEOUT 300)
    file(READ ${WORK}/pipe.err pipe_err)
    file(STRINGS ${WORK}/pipe.status pipe_status)
    expect(sigpipe "first line" "${head_out}" "@work.top(sch):I1@cells.mid(sym):I2(3)\n")
    expect(sigpipe "stderr" "${pipe_err}" "")
    expect(sigpipe "status" "${pipe_status}" 0)

    # A named pipe as an operand is not opened to suggest --file (which
    # would wait for a writer for ever); as --file it is checked without
    # opening and read once a writer comes.
    execute_process(COMMAND mkfifo ${WORK}/ff)
    run(fifo_operand print ff)
    expect(fifo_operand "status" "${fifo_operand_status}" 1)
    expect(fifo_operand "stderr" "${fifo_operand_err}"
        "<arguments>:1:1: expected '@' at the start\ncname: print: 1 line, 0 printed, 1 invalid, 0 without the level asked for\n")
    execute_process(COMMAND sh -c "printf '@a.b(c):I1\\n' >ff & exec \"$0\" print -q --file ff" ${TOOL}
        WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE fifo_out RESULT_VARIABLE fifo_status TIMEOUT 300)
    expect(fifo_file "output" "${fifo_out}" "@a.b(c):I1\n")
    expect(fifo_file "status" "${fifo_status}" 0)
endif()

# ---- arguments that hold a line break ----
run(newline print "@a.b(c):I\n1")
expect(newline "status" "${newline_status}" 2)
expect(newline "output" "${newline_out}" "")
expect(newline "stderr" "${newline_err}"
    "cname: operand 1 '@a.b(c):I\\n1' holds a line break, which no line of input or output can hold (see 'cname print --help')\n")
run(newline_replace replace mid sym "a\rb" v "@w.t(s):I1@c.mid(sym)")
expect(newline_replace "status" "${newline_replace_status}" 2)
# A usage message that repeats an argument or a file name keeps to one line:
# its line breaks and other control bytes are written as escapes.
run(break_option print "--fr\nob" "@a.b(c)")
expect(break_option "stderr" "${break_option_err}" "cname: unknown option '--fr\\nob' (see 'cname print --help')\n")
run(break_command "fr\rob")
expect(break_command "stderr" "${break_command_err}" "cname: unknown command 'fr\\rob' (see 'cname --help')\n")
run(break_up print --up "1\n2" "@a.b(c)")
expect(break_up "stderr" "${break_up_err}"
    "cname: --up needs a number from 0 to 2147483647, not '1\\n2' (see 'cname print --help')\n")
# (The system's reason for a name it cannot open differs between systems.)
run(break_file print --file "a\nb")
run(break_map new-name --map "m\tb\rc" x)
foreach(case "break_file;a\\\\nb" "break_map;m\\\\x09b\\\\rc")
    list(GET case 0 label)
    list(GET case 1 name)
    if(NOT "${${label}_err}" MATCHES "^cname: cannot open ${name}: [^\r\n]+\n$")
        fail(${label} "stderr is '${${label}_err}', expected one line naming ${name}")
    endif()
endforeach()
foreach(label break_option break_command break_up break_file break_map)
    expect(${label} "status" "${${label}_status}" 2)
endforeach()

# ---- options glued into one argument, and overflowing numbers ----
foreach(glued "--up --from" "--help --file")
    run(glued print ${glued} "@a.b(c):I1")
    expect("glued '${glued}'" "status" "${glued_status}" 2)
    expect("glued '${glued}'" "output" "${glued_out}" "")
endforeach()
run(overflow print --up 99999999999999999999 "@a.b(c)")
expect(overflow "status" "${overflow_status}" 2)
expect(overflow "stderr" "${overflow_err}"
    "cname: --up needs a number from 0 to 2147483647, not '99999999999999999999' (see 'cname print --help')\n")

# ---- a line of 100,000 '@' against a table field of 1 MB ----
# The output buffer is sized from what was parsed, never from the '@' of a
# line that is not a cname; the lines after it are rewritten.
string(REPEAT "L" 1000000 huge_lib)
file(WRITE ${WORK}/huge.tsv "mid\t${huge_lib}\tmid\tsym\n")
string(REPEAT "@" 100000 ats)
file(WRITE ${WORK}/ats.cnames "${ats}\n@w.t(s):I1@c.mid(sym):I2\n${ats}:x@a.b(c)\n@w.t(s):I1\n")
run(ats rename --map huge.tsv --file ats.cnames)
expect(ats "status" "${ats_status}" 1)
expect(ats "output" "${ats_out}" "${ats}\n@w.t(s):I1@${huge_lib}.mid(sym):I2\n${ats}:x@a.b(c)\n@w.t(s):I1\n")
expect(ats "stderr" "${ats_err}"
    "ats.cnames:1:2: expected a library name after '@'\nats.cnames:3:2: expected a library name after '@'\ncname: rename: 4 lines, 1 changed, 1 matched no row, 2 invalid\n")

# ---- non-ASCII arguments and file names ----
file(WRITE ${WORK}/cafés.tsv "café\tlib\tcafé2\tsch\n")
file(WRITE ${WORK}/設計.cnames "@work.café(sch):I1@lib.café(sym)\n")
run(utf8_argument new-name --map cafés.tsv café thé)
expect(utf8_argument "output" "${utf8_argument_out}" "café2\nthé\n")
expect(utf8_argument "status" "${utf8_argument_status}" 0)
run(utf8_file rename -q --map cafés.tsv --file 設計.cnames)
expect(utf8_file "output" "${utf8_file_out}" "@lib.café2(sch):I1@lib.café2(sym)\n")
run(utf8_missing print --file 設計-missing.cnames)
expect(utf8_missing "status" "${utf8_missing_status}" 2)
if(NOT utf8_missing_err MATCHES "^cname: cannot open 設計-missing\\.cnames: ")
    fail(utf8_missing "stderr is '${utf8_missing_err}'")
endif()

if(failures)
    message(FATAL_ERROR "failed:${failures}")
endif()
message("ok")
