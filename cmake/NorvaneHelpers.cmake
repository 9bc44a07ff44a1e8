# Warnings are errors on every leg (C and C++; resource scripts take none).
function(norvane_warnings target)
    target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wpedantic;-Wshadow;-Werror>")
endfunction()

# The exported names listed in a module-definition file: every line of the
# EXPORTS section, less comments and blank lines.
function(norvane_read_exports def_file out_var)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    file(STRINGS ${def_file} lines)
    set(names "")
    set(in_exports FALSE)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ";.*$" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        elseif(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(line MATCHES "^(LIBRARY|NAME|DESCRIPTION|VERSION)( |$)")
            set(in_exports FALSE)
        elseif(in_exports)
            string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
            list(APPEND names ${name})
        endif()
    endforeach()
    set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Gives a target the headers of one folder of the host's include directory
# (such as /usr/include/nlohmann) and nothing else of that directory: the
# target sees a folder of the build tree that holds only a link to it. The
# cross-built legs must never see the host's own C and C++ headers.
function(norvane_system_header_dir target name path)
    if(NOT IS_DIRECTORY ${path})
        message(FATAL_ERROR "${path} is missing: scripts/install-deps.sh build installs it")
    endif()
    set(dir ${CMAKE_BINARY_DIR}/system_headers/${name})
    if(NOT EXISTS ${dir}/${name})
        file(MAKE_DIRECTORY ${dir})
        file(CREATE_LINK ${path} ${dir}/${name} SYMBOLIC)
    endif()
    target_include_directories(${target} SYSTEM PUBLIC ${dir})
endfunction()
