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

# Gives a target a header-only package of the build machine that
# find_package found (CLI11::CLI11, nlohmann_json::nlohmann_json). Natively
# the target links the package's imported target. A cross-built leg must
# never see the build machine's own C and C++ headers, which share the
# package's include directory (/usr/include): there the directory is
# searched after the compiler's own (-idirafter), so that only what the
# target's system lacks, the package's headers, comes from it.
function(norvane_header_package target scope package)
    if(NOT CMAKE_CROSSCOMPILING)
        target_link_libraries(${target} ${scope} ${package})
        return()
    endif()
    get_target_property(dirs ${package} INTERFACE_INCLUDE_DIRECTORIES)
    list(REMOVE_DUPLICATES dirs)
    foreach(dir IN LISTS dirs)
        target_compile_options(${target} ${scope} "SHELL:-idirafter ${dir}")
    endforeach()
endfunction()
