#!/usr/bin/env python3
"""Checks the driver DLL's PE image with objdump: every function Tovar.h declares
is exported, the decorated nTOVAR240::Tovar_parseScript is exported, nothing
else is, and the TYPELIB resource (id 1, language 1033) is present.

usage: check_exports.py <objdump> <Tovar_64.dll> <Tovar.h>
"""
import re
import subprocess
import sys

PARSE_SCRIPT = (
    "_ZN9nTOVAR24017Tovar_parseScriptEjRKNSt7__cxx1112basic_stringIcSt11char_traits"
    "IcESaIcEEERSt6vectorISt4pairINS1_IwS2_IwESaIwEEES8_ISC_SaISC_EEESaISF_EE"
)


def main() -> int:
    objdump, dll, header = sys.argv[1:4]
    out = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", table, re.M))
    with open(header, encoding="utf-8") as f:
        declared = set(re.findall(r"^TOVAR_EXPORT .*?_VI_FUNC (\w+)\(", f.read(), re.M))
    expected = declared | {PARSE_SCRIPT}
    problems = []
    if not declared:
        problems.append("no exports found in " + header)
    for name in sorted(expected - exported):
        problems.append("missing export " + name)
    for name in sorted(exported - expected):
        problems.append("unexpected export " + name)
    rsrc = out.split("The .rsrc Resource Directory section", 1)
    if len(rsrc) < 2 or not re.search(
        r"TYPELIB.*?\n.*?ID: 0x000001.*?\n.*?\n.*?ID: 0x000409", rsrc[1], re.S
    ):
        problems.append("no TYPELIB resource 1 in language 0x409")
    for p in problems:
        print(p)
    print("%d exports checked, %d problems" % (len(expected), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
