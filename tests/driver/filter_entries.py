"""Copies the plug-in entry list, leaving out the entries named on the command line."""
import re
import sys

src, dst, *omit = sys.argv[1:]
omit = set(omit)
out = []
for line in open(src, encoding="utf-8"):
    m = re.match(r"TOVAR_PLUGIN_ENTRY(?:_VOID)?\((\w+), \d+, (\w+),", line)
    if m and (m.group(2) in omit or (m.group(1) + "." + m.group(2)) in omit):
        continue
    out.append(line)
text = "".join(out)
try:
    if open(dst, encoding="utf-8").read() == text:
        sys.exit(0)
except OSError:
    pass
open(dst, "w", encoding="utf-8").write(text)
