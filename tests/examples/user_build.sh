#!/bin/sh
# Compiles an example with nothing but the public header and the driver
# library, the way the README tells users to, and runs it.
# Usage: user_build.sh BUILD_DIR EXAMPLE.c WORK_DIR
set -eu
build=$1 source=$2 work=$3
mkdir -p "$work"
cc -I "$build/include" "$source" -L "$build/lib" -lTovar_64 -o "$work/example"
LD_LIBRARY_PATH="$build/lib" "$work/example"
