# What the Windows builds add to a binary: the import library that MSVC and
# GNU linkers both accept, a version resource, and debug data moved out of
# the shipped file. Every function here does nothing on other platforms.
if(NOT WIN32)
    function(norvane_import_library)
    endfunction()
    function(norvane_windows_binary)
    endfunction()
    return()
endif()

enable_language(RC)

# GNU ld writes import libraries without the @feat.00 marker that x86 links
# under /safeseh (the default of MSVC's link and of lld-link) demand, so the
# import library comes from llvm-dlltool wherever it is found.
find_program(NORVANE_DLLTOOL NAMES llvm-dlltool)
if(NORVANE_DLLTOOL)
    message(STATUS "norvane.lib: made by ${NORVANE_DLLTOOL}")
else()
    message(WARNING "llvm-dlltool not found: norvane.lib is GNU ld's import library, which "
                    "x86 MSVC-style links refuse under /safeseh (install the llvm package)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(NORVANE_DLLTOOL_MACHINE i386:x86-64)
else()
    set(NORVANE_DLLTOOL_MACHINE i386)
endif()

# Replaces the import library that the linker wrote for a DLL target with
# llvm-dlltool's, made from the module-definition file, so that the build
# tree, the installed tree and the exported CMake package all use it.
function(norvane_import_library target def_file)
    if(NOT NORVANE_DLLTOOL)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${NORVANE_DLLTOOL} -m ${NORVANE_DLLTOOL_MACHINE} -d ${def_file}
                -l $<TARGET_LINKER_FILE:${target}>
        VERBATIM)
endfunction()

# norvane_windows_binary(TARGET DESCRIPTION text)
# Gives a DLL or program a version resource (the project's version, product
# name, description, original file name), and after linking moves its debug
# data into TARGET_FILE.debug beside it, leaving a stripped file with a link
# to that debug file. The tests run the stripped file, as it ships; the debug
# file is installed beside it in bin/ (component debug), where debuggers
# look for it.
function(norvane_windows_binary target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(NORVANE_RC_FILETYPE "0x2L")  # VFT_DLL
        set(NORVANE_RC_FILENAME "${target}.dll")
    else()
        set(NORVANE_RC_FILETYPE "0x1L")  # VFT_APP
        set(NORVANE_RC_FILENAME "${target}.exe")
    endif()
    set(NORVANE_RC_DESCRIPTION "${arg_DESCRIPTION}")
    set(NORVANE_RC_INTERNAL_NAME "${target}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})

    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
                $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        VERBATIM)
    install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
endfunction()
