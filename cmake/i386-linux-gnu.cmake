# i386 Linux on an amd64 Debian machine: g++ 12 with -m32 (g++-12-multilib)
# and Debian's i386 packages through multiarch. CMake's searches and
# pkg-config look at the i386 libraries only, so no amd64 library is picked up.
set(CMAKE_C_COMPILER gcc-12)
set(CMAKE_CXX_COMPILER g++-12)
# SSE arithmetic, as the 32-bit Windows compilers use: single-precision
# results are rounded to single precision (x87 keeps more, and a degree just
# below a whole one truncates to the one below).
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PREFIX_PATH /usr/lib/i386-linux-gnu /usr)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)

# pkg-config reads the i386 folder and the architecture-free one, nothing else.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# tolua++'s development package is not multiarch: tools/setup.sh unpacks its
# i386 archive here (the amd64 generator serves both builds).
set(CTRL_TOLUA_LIBDIR "${CMAKE_CURRENT_LIST_DIR}/../.deps/i386/usr/lib" CACHE PATH "Folder of the tolua++ library")
