# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (posix thread model).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Libraries built for Windows outside the mingw-w64 tree (libpng, GoogleTest) are found by
# passing their install prefix as -DCMAKE_FIND_ROOT_PATH=/that/prefix. When Wine is installed,
# test programs run under wine64; pass -DCMAKE_CROSSCOMPILING_EMULATOR to choose another
# runner or a Wine prefix (scripts/windows-test.sh does).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers: the plain names may use the win32 thread model, which has no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw-w64 tree and the prefixes given on the command
# line, never from the build machine's own /usr; programs run during the build are the build
# machine's.
list(PREPEND CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(OSTREL_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(OSTREL_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREL_WINE64})
  endif()
endif()
