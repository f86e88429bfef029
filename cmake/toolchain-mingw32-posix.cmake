# The 32-bit Windows cross build with the posix-thread variant of Debian's
# MinGW-w64 compilers, whose C++ runtime has std::mutex (GoogleTest needs it).
# The suite's own code uses no threads and compiles to the same objects with
# either variant.
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32.cmake")
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
