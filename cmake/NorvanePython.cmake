# The Python package: `cmake --install` puts python/norvane into the
# site-packages directory that the system's Python reads under the prefix
# (lib/python3.X/dist-packages for /usr/local on Debian), with a small
# module that tells the package where the library was installed, so that
# `import norvane` needs no NORVANE_LIBRARY.
#
#   NORVANE_INSTALL_PYTHON      OFF leaves the package out
#   NORVANE_PYTHON_DIR          the directory, relative to the prefix
#   NORVANE_PYTHON_EXECUTABLE   the Python asked for that directory
option(NORVANE_INSTALL_PYTHON "Install the Python package beside the library" ON)

if(NORVANE_INSTALL_PYTHON)
    if(NOT NORVANE_PYTHON_DIR)
        if(WIN32)
            set(dir "Lib/site-packages")
        else()
            # The system's interpreter first: a prefix such as /usr/local
            # serves the Python that came with the system.
            find_program(NORVANE_PYTHON_EXECUTABLE NAMES python3 HINTS /usr/bin)
            set(dir "")
            if(NORVANE_PYTHON_EXECUTABLE)
                execute_process(
                    COMMAND "${NORVANE_PYTHON_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/python_site_dir.py"
                            "${CMAKE_INSTALL_PREFIX}"
                    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
                if(NOT status EQUAL 0)
                    set(dir "")
                endif()
            endif()
            if(dir STREQUAL "")
                set(dir "${CMAKE_INSTALL_LIBDIR}/python3/site-packages")
            endif()
        endif()
        set(NORVANE_PYTHON_DIR "${dir}" CACHE STRING
            "Where the Python package is installed, relative to the prefix")
    endif()

    if(WIN32)
        set(library_dir "${CMAKE_INSTALL_BINDIR}")
        set(library_name "$<TARGET_FILE_NAME:norvane>")
    else()
        set(library_dir "${CMAKE_INSTALL_LIBDIR}")
        set(library_name "$<TARGET_SONAME_FILE_NAME:norvane>")
    endif()
    # A path relative to the package keeps the installed tree movable.
    if(IS_ABSOLUTE "${library_dir}" OR IS_ABSOLUTE "${NORVANE_PYTHON_DIR}")
        set(library_path "${library_dir}/${library_name}")
        if(NOT IS_ABSOLUTE "${library_dir}")
            set(library_path "${CMAKE_INSTALL_PREFIX}/${library_path}")
        endif()
    else()
        file(RELATIVE_PATH up "/${NORVANE_PYTHON_DIR}/norvane" "/${library_dir}")
        string(REGEX REPLACE "/$" "" up "${up}")
        set(library_path "${up}/${library_name}")
    endif()
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/python/_installed.py" CONTENT
"\"\"\"Where cmake --install put the library, relative to this package.\"\"\"

LIBRARY = \"${library_path}\"
")
    # The package's metadata, as a wheel installs it, so that
    # importlib.metadata.version("norvane") and pip know the installed
    # package. Its version is the one the package declares.
    file(STRINGS "${PROJECT_SOURCE_DIR}/python/norvane/__init__.py" version_line
         REGEX "^__version__ = \"[^\"]+\"")
    string(REGEX REPLACE "^__version__ = \"([^\"]+)\".*" "\\1" python_version "${version_line}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/python/norvane/__init__.py")
    if(python_version STREQUAL "")
        message(FATAL_ERROR "python/norvane/__init__.py declares no __version__")
    endif()
    set(dist_info "${PROJECT_BINARY_DIR}/python/norvane-${python_version}.dist-info")
    file(WRITE "${dist_info}/METADATA"
"Metadata-Version: 2.1
Name: norvane
Version: ${python_version}
Summary: Read and rewrite hierarchical instance names (cnames) through the norvane library
Requires-Python: >=3.8
")
    file(WRITE "${dist_info}/INSTALLER" "cmake\n")
    install(DIRECTORY "${dist_info}" DESTINATION "${NORVANE_PYTHON_DIR}" COMPONENT python)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/python/norvane/"
        DESTINATION "${NORVANE_PYTHON_DIR}/norvane" COMPONENT python
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
    install(FILES "${PROJECT_BINARY_DIR}/python/_installed.py"
        DESTINATION "${NORVANE_PYTHON_DIR}/norvane" COMPONENT python)
endif()
