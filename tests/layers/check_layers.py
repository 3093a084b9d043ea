"""Layer rules of the source tree that the compiler does not enforce.

- Operating-system interfaces (loader, files, processes, threads, Windows) are
  included only in src/platform.
- src/platform includes nothing of ours but itself and the text helpers (src/zu/text,
  which depend on nothing); src/graphical only itself,
  the platform layer and the public Tovar.h (the driver may include the glue,
  not the reverse).
- Outside components/, a component's public include folder is reached through
  the component's interface target, never added to an include path by hand.
Prints every breach as path:line: what; exits 1 when there is one.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
SOURCES = (".c", ".cpp", ".h", ".hpp", ".inc")
SYSTEM = re.compile(
    r"#\s*include\s*<(dlfcn|link|elf|unistd|strings|fcntl|pthread|dirent|iconv|io|direct|"
    r"process|spawn|windows|psapi|shlobj|sys/[a-z_]+)\.h>"
)
OURS = re.compile(r'#\s*include\s*"([^"]+)"')
# Folder -> include prefixes of ours it may use (its own files are always allowed).
ALLOWED = {
    "src/platform": ("platform/", "zu/text/"),
    "src/graphical": ("graphical/", "platform/", "Tovar.h"),
}
COMPONENT_INCLUDE = re.compile(r"include_directories\([^)]*?(components/[^/\s)]+/include)\b")


def files(top, suffixes):
    for base, dirs, names in os.walk(os.path.join(ROOT, top)):
        dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
        for name in sorted(names):
            if name.endswith(suffixes):
                path = os.path.join(base, name)
                yield os.path.relpath(path, ROOT).replace(os.sep, "/"), path


def lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        yield from enumerate(f, 1)


def main():
    breaches = []
    for top in ("src", "components", "tools"):
        for rel, path in files(top, SOURCES):
            folder = next((f for f in ALLOWED if rel.startswith(f + "/")), None)
            for n, line in lines(path):
                m = SYSTEM.search(line)
                if m and not rel.startswith("src/platform/"):
                    breaches.append(
                        "%s:%d: system header <%s.h> outside src/platform" % (rel, n, m.group(1))
                    )
                m = OURS.search(line)
                if (
                    m
                    and folder
                    and "/" in m.group(1)
                    and not m.group(1).startswith(ALLOWED[folder])
                ):
                    breaches.append('%s:%d: %s includes "%s"' % (rel, n, folder, m.group(1)))
                elif m and folder and m.group(1).endswith(".h") and "/" not in m.group(1):
                    if (
                        not os.path.exists(os.path.join(os.path.dirname(path), m.group(1)))
                        and m.group(1) not in ALLOWED[folder]
                    ):
                        breaches.append('%s:%d: %s includes "%s"' % (rel, n, folder, m.group(1)))
    build_files = [("CMakeLists.txt", os.path.join(ROOT, "CMakeLists.txt"))]
    for top in ("src", "tools", "tests", "bench", "fuzz", "examples", "python", "cmake"):
        build_files += files(top, ("CMakeLists.txt", ".cmake"))
    for rel, path in build_files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in COMPONENT_INCLUDE.finditer(text):
            n = text.count("\n", 0, m.start()) + 1
            breaches.append(
                "%s:%d: %s added by hand; link the component's interface target"
                % (rel, n, m.group(1))
            )
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
