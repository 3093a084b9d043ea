#!/usr/bin/env python3
"""Adapts the generated type-library source to Debian's widl: declares LPSTR
(no system IDL files are installed), spells 64-bit integers `hyper` and gives
real constants the driver's real type, double (ViReal64).

usage: idl_for_widl.py <in.idl> <out.idl>
"""
import re
import sys


def main() -> int:
    src, dst = sys.argv[1], sys.argv[2]
    with open(src, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"\bint64\b", "hyper", text)
    text = re.sub(r"\bconst float\b", "const double", text)
    with open(dst, "w", encoding="utf-8") as f:
        f.write("typedef [string] char *LPSTR;\n")
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
