# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DTOVAR_WIN_DEPS=<prefix of the cross-built Lua, lua-cjson and lfs>
# Every library is a DLL, every test an executable run through Wine by CTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOVAR_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOVAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVAR_MINGW}-windres)
set(CMAKE_AR ${TOVAR_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOVAR_MINGW}-ranlib CACHE FILEPATH "")

set(TOVAR_WIN_DEPS "" CACHE PATH "Prefix of the cross-built third-party libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${TOVAR_MINGW} ${TOVAR_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# BOTH: host data files (Lua scripts under /usr/share) are found too.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TOVAR_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TOVAR_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The compiler runtime (libgcc, libstdc++, winpthread) is linked statically into
# every binary, so the DLLs need nothing beside them but each other.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(TOVAR_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TOVAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVAR_WINE})
endif()
