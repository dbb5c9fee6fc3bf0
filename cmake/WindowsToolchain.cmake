# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which std::thread
# needs). scripts/build-windows.sh passes TORVIX_WINDOWS_DEPS, the prefix of the libraries it built.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVIX_MINGW_TRIPLE}-windres)

# Compiler checks run in projects of their own, which see the cache only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORVIX_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${TORVIX_MINGW_TRIPLE} ${TORVIX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never hand the cross build a library of the build machine.
set(ENV{PKG_CONFIG_LIBDIR} "${TORVIX_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The programs carry their C++ runtime and threads library inside, so that they need no MinGW DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Static libraries only, zlib's included (its import library would make the programs need zlib1.dll).
set(ZLIB_USE_STATIC_LIBS ON)

# Test discovery and cross-built tools run under Wine; Debian keeps the 64-bit loader off the PATH.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
