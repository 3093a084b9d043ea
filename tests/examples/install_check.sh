#!/bin/sh
# Installs the build into a fresh prefix, then builds a program against that prefix
# the two ways C and C++ projects find a library: pkg-config (tovar.pc) and CMake
# (find_package(Tovar)), and runs each against the installed stack.
# Usage: install_check.sh BUILD_DIR PROGRAM.c WORK_DIR
set -eu
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "pkg-config: $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs tovar)"
# shellcheck disable=SC2046 # the flags are words
cc "$source" $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs tovar) \
    -o "$work/with-pkg-config"
(cd "$work" && LD_LIBRARY_PATH="$prefix/lib" ./with-pkg-config)

mkdir "$work/project"
cp "$source" "$work/project/program.c"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(uses_tovar C)
find_package(Tovar 1.0 REQUIRED)
add_executable(program program.c)
target_link_libraries(program PRIVATE Tovar::Tovar)
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/project/build" >/dev/null
(cd "$work" && "$work/project/build/program")
echo "installed prefix: both builds ran"
