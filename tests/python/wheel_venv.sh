#!/bin/sh
# Installs the build's wheel into a plain new virtual environment without network and
# runs the Python example with that environment's interpreter, away from the source
# and build trees (only TOVAR_LIBRARY points at the driver).
# Usage: wheel_venv.sh PYTHON WHEEL EXAMPLE WORK_DIR
set -eu
python=$1 wheel=$2 example=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv "$work/venv"
env -u PYTHONPATH PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$work/venv/bin/python" -m pip install --quiet "$wheel"
cd "$work"
env -u PYTHONPATH "$work/venv/bin/python" -c "import tovar, sys; print('tovar from', tovar.__file__)"
env -u PYTHONPATH "$work/venv/bin/python" "$example" --out-dir "$work/out"
