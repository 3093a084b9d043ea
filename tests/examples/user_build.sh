#!/bin/sh
# Compiles a program with nothing but the public header and the driver
# library, the way the README tells users to, and runs it in a fresh WORK_DIR.
# SOURCE is a C file, or a Markdown file whose first ```c block is the program.
# EXPECTED names a file the program must leave, non-empty, in WORK_DIR.
# TOVAR_USER_CFLAGS adds the flags a user of a sanitizer build would need.
# A cross build names its compiler (TOVAR_USER_CC), the directory of the
# library to link (TOVAR_USER_LIBDIR, the import library on Windows), the
# program's file name (TOVAR_USER_PROGRAM) and its emulator (TOVAR_USER_RUN).
# TOVAR_USER_CHECK, when set, is run with EXPECTED to check its content.
# Usage: user_build.sh BUILD_DIR SOURCE WORK_DIR [EXPECTED]
set -eu
build=$1 source=$2 work=$3 expected=${4:-}
rm -rf "$work"
mkdir -p "$work"
case $source in
*.md)
    awk '/^```c$/ { inside = 1; next } inside && /^```/ { exit } inside { print }' \
        "$source" > "$work/program.c"
    test -s "$work/program.c"
    source=$work/program.c
    ;;
esac
# shellcheck disable=SC2086 # the flags are words
program=${TOVAR_USER_PROGRAM:-program}
${TOVAR_USER_CC:-cc} ${TOVAR_USER_CFLAGS:-} -I "$build/include" "$source" \
    -L "${TOVAR_USER_LIBDIR:-$build/lib}" -lTovar_64 -o "$work/$program"
cd "$work"
LD_LIBRARY_PATH="$build/lib" ${TOVAR_USER_RUN:-} "./$program"
if [ -n "$expected" ] && [ ! -s "$expected" ]; then
    echo "user_build.sh: the program did not write $expected" >&2
    exit 1
fi
# TOVAR_USER_CHECK names a command that checks what the program wrote.
if [ -n "${TOVAR_USER_CHECK:-}" ]; then
    $TOVAR_USER_CHECK "$expected"
fi
