# Settings of the Windows (mingw-w64) build, included by the top-level list.

enable_language(RC)

# Windows headers: no min/max macros, Unicode-neutral names stay explicit (…A/…W).
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# A DLL exports what is marked dllexport (the visibility attribute means nothing
# to PE); a declaration that is only called, not defined, exports nothing.
add_compile_definitions("TOVAR_EXPORT=__declspec(dllexport)")

# GoogleTest has no cross-built package: build it from the source Debian ships.
if(TOVAR_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # (its list defines the GTest:: aliases)
endif()
