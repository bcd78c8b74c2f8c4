# What both Windows toolchain files share (cmake/mingw-w64-x86_64.cmake,
# cmake/mingw-w64-i686.cmake): Debian's mingw-w64 for the processor in
# CMAKE_SYSTEM_PROCESSOR, its POSIX thread flavour (for std::thread), and the
# test binaries run under Wine. scripts/setup-windows.sh installs all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(mingw ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's static library: the executables need nothing beside Windows' own DLLs.
set(ZLIB_USE_STATIC_LIBS ON)

# No host pkg-config libraries (SDL2, X11) for a Windows build.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Every Windows binary, the tests and the programs they start, runs through
# Wine in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
