# Compile flags of a fuzzing build (-DTOVAR_BUILD_FUZZ=ON, clang only): every
# library gets libFuzzer's coverage instrumentation; the targets in this folder
# link the fuzzer's main. Combine with -DTOVAR_SANITIZE=ON.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TOVAR_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
