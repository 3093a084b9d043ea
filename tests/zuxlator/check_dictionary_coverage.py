#!/usr/bin/env python3
"""Every dictionary key the sources emit has a term in each of the four dictionaries.

Keys are the quoted literals kUsageType..., kAuxTerm..., kSidl... (and atat_kUsageType...)
in the C++ and Lua sources of the driver, the engine, the back-ends and the tools; a key
missing from a dictionary would reach the user untranslated, as the key itself.
Usage: check_dictionary_coverage.py <repository root>
"""
import os
import re
import sys

KEY = re.compile(r"""["']((?:atat_)?k(?:UsageType|AuxTerm|Sidl)[A-Za-z0-9_]+)["']""")
SOURCE_DIRS = ("src", "components", "tools")
EXTENSIONS = (".cpp", ".h", ".lua")
LANGUAGES = ("eng", "fra", "deu", "jpn")


def emitted_keys(root):
    keys = {}
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d != "dictionaries"]
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for key in KEY.findall(line):
                            keys.setdefault(key, "%s:%d" % (os.path.relpath(path, root), number))
    return keys


def dictionary(root, language):
    path = os.path.join(root, "src", "zuxlator", "dictionaries", language + ".terms")
    terms = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or "\t" not in line:
                continue
            key, text = line.split("\t", 1)
            terms[key] = text
    return terms


def main():
    root = sys.argv[1]
    keys = emitted_keys(root)
    # The scan itself must work: these keys are emitted by the DriverSetup parser and
    # the simulator's attribute errors.
    for known in ("kSidlSetupNotParsed", "kUsageTypeValue", "kUsageTypeAttributeId"):
        if known not in keys:
            print(
                "scan found no use of %s: the key pattern or the source folders are wrong" % known
            )
            return 1
    missing = []
    for language in LANGUAGES:
        terms = dictionary(root, language)
        for key, where in sorted(keys.items()):
            # Only the separator (", ") may be blank.
            blank = not terms.get(key, "").strip() and key != "kAuxTermItemSeparator"
            if key not in terms or blank:
                missing.append("%s: key %s (emitted at %s) has no term" % (language, key, where))
    for line in missing:
        print(line)
    print("%d emitted keys, %d missing terms" % (len(keys), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
