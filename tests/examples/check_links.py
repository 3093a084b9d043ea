"""Checks that the relative links of the user documentation point at existing files."""
import os
import re
import sys

root = sys.argv[1]
broken = []
for doc in sys.argv[2:]:
    path = os.path.join(root, doc)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        if not os.path.exists(os.path.join(os.path.dirname(path), target)):
            broken.append(f"{doc}: {target}")
if broken:
    print("broken links:\n  " + "\n  ".join(broken))
    sys.exit(1)
print("links ok")
