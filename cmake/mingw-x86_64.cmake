# Cross-building norvane.dll for 64-bit Windows with Debian's mingw-w64. The
# -posix compilers provide std::mutex, which GoogleTest needs; the tests run
# under 64-bit wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian keeps the 64-bit loader out of PATH; `wine` would also start it,
# through the 32-bit loader.
find_program(NORVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NORVANE_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NORVANE_WINE64})
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
