# 32-bit Windows, cross-built on Debian with the mingw-w64 i686 toolchain
# (g++ 12, the posix thread model). Only the cross toolchain's own folder is
# searched: no library of the build machine is picked up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CTRL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CTRL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CTRL_MINGW_TRIPLET}-g++-posix)
# SSE arithmetic, as the 32-bit Windows compilers use by default.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_RC_COMPILER ${CTRL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CTRL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs of this build run under wine (tests, the probe).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Debian's Lua 5.1 source package, fetched by tools/setup.sh: built as C++
# into the stand-in base library.
set(CTRL_LUA_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.deps/lua5.1" CACHE PATH "Lua 5.1 source tree")
