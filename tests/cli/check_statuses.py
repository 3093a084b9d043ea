"""Every status code that the stack defines has a description in English, French,
German and Japanese, both without a session (`tovar error --lang L`) and from a
simulated session (Tovar_error_message on the session).

The codes are read from the sources that define them: the public headers of the
build (Tovar.h, zuivi.h), the engine's message table, the simulator's status
headers, the driver's own constants under src/, and the error tables.

usage: check_statuses.py TOVAR STATUS_TEXTS SOURCE_DIR INCLUDE_DIR
"""
import glob
import os
import re
import shlex
import subprocess
import sys

emulator = shlex.split(os.environ.get("TOVAR_EMULATOR", ""))
tovar, status_texts, source, include = sys.argv[1:5]
LANGUAGES = ("en", "fr", "de", "jp")
IVI_ERROR_BASE = 0xBFFA0000


def signed(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# code -> where it was found (first place wins)
codes = {}


def add(value, where):
    value = signed(value)
    if value != 0:
        codes.setdefault(value, where)


# Header constants: "#define PREFIX_ERROR_NAME ((ViStatus)0x...)" or "(-1074126847)";
# VI_SUCCESS and the base macros are not literals and are passed over.
DEFINE = re.compile(
    r"^#define\s+((?:[A-Z]+_)?(?:ERROR|WARN)_\w+)\s+\(*(?:\(ViStatus\))?"
    r"\s*(-?(?:0x[0-9A-Fa-f]+|\d+))L?\)*\s*(?:/\*.*)?$",
    re.M,
)
names = {}
for header in ("Tovar.h", "zuivi.h"):
    for name, value in DEFINE.findall(read(os.path.join(include, header))):
        names[name] = int(value, 0)
        add(int(value, 0), header + ": " + name)
        # The engine's parameter-position errors run from PARAMETER1 to PARAMETER9.
        if name.endswith("_PARAMETER1"):
            for n in range(2, 10):
                add(int(value, 0) + n - 1, f"{header}: {name[:-1]}{n}")
if not any(n.startswith("TOVAR_ERROR_") for n in names) or "IVI_ERROR_NULL_POINTER" not in names:
    sys.exit(f"no status constants found in {include}/Tovar.h and zuivi.h")

BASE_PLUS = re.compile(
    r"\b(?:kIviErrorBase|ZUERR_IVI_ERROR_BASE|IVI_ERROR_BASE)\s*\+\s*(0x[0-9A-Fa-f]+)"
)
LITERAL = re.compile(r"(?<![\w])(0x(?:BFF|3FF)[0-9A-Fa-f]{5})u?\b|(?<![\w.])(-520\d\d)\b")

# The engine's message table: entries by header name or as base + offset.
engine = os.path.join(source, "components", "ivi-engine", "Messages.cpp")
for name in re.findall(r"^\s*\{((?:[A-Z]+_)?(?:ERROR|WARN)_\w+),", read(engine), re.M):
    if name not in names:
        sys.exit(f"{engine}: {name} is not a constant of the engine header")
    add(names[name], "engine message table: " + name)
for offset in BASE_PLUS.findall(read(engine)):
    add(IVI_ERROR_BASE + int(offset, 16), "engine message table")

# Constants declared in the sources of the driver and the simulator.
declaration = re.compile(r"\bconstexpr\b|^\s*#define\b|^\s*k\w+\s*=")
sources = glob.glob(os.path.join(source, "src", "**", "*.[ch]*"), recursive=True)
sources += glob.glob(os.path.join(source, "components", "sim-backend", "*.h"))
for path in sorted(sources):
    for number, line in enumerate(read(path).splitlines(), 1):
        if not declaration.search(line):
            continue
        where = f"{os.path.relpath(path, source)}:{number}"
        for hexa, negative in LITERAL.findall(line):
            add(int(hexa or negative, 0), where)
        for offset in BASE_PLUS.findall(line):
            add(IVI_ERROR_BASE + int(offset, 16), where)

# The error tables. Their texts fit the 256-byte message of Tovar_error_message in
# UTF-8, the widest encoding a description is handed out in.
failures = []
for table in glob.glob(
    os.path.join(source, "share", "tovar", "errors", "**", "*.tsv"), recursive=True
):
    for number, line in enumerate(read(table).splitlines(), 1):
        if line.strip() and not line.startswith("#"):
            where = f"{os.path.relpath(table, source)}:{number}"
            cells = line.split("\t")
            add(int(cells[0], 0), where)
            for lang, text in zip(LANGUAGES, cells[2:]):
                if len(text.encode("utf-8")) > 255:
                    failures.append(
                        f"{where}: the {lang} text has {len(text.encode())} bytes, "
                        "more than a 256-byte message holds"
                    )

ordered = sorted(codes)


def label(code):
    return f"0x{code & 0xFFFFFFFF:08X} ({codes[code]})"


# Without a session: tovar error, all codes at once per language.
plain = {}
for lang in LANGUAGES:
    result = subprocess.run(
        [*emulator, tovar, "error", "--lang", lang, *map(str, ordered)],
        capture_output=True,
        timeout=120,
    )
    out = result.stdout.decode("utf-8").replace("\r\n", "\n")
    err = result.stderr.decode("utf-8").replace("\r\n", "\n")
    if result.returncode != 0 or err:
        failures.append(f"tovar error --lang {lang}: rc={result.returncode}\n{err}")
    texts = {}
    for line in out.splitlines():
        head, _, text = line.partition(": ")
        texts[int(head.split()[1])] = text
    plain[lang] = texts
for code in ordered:
    english = plain["en"].get(code)
    if not english:
        failures.append(f"{label(code)}: no English description from tovar error")
        continue
    for lang in LANGUAGES[1:]:
        text = plain[lang].get(code)
        if not text:
            failures.append(f"{label(code)}: no {lang} description from tovar error")
        elif text == english:
            failures.append(f"{label(code)}: the {lang} description is the English one: {text}")


def decode(raw, lang):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp932" if lang == "jp" else "cp1252")


# From a simulated session: the simulator's and the engine's texts. The translator's
# codes and the ambiguous-resource status of the device lookup arise only where no
# session exists, so a session is not asked for them.
session_codes = [c for c in ordered if not -52999 <= c <= -52000 and c != signed(0xBFFA9175)]
session = {}
for lang in LANGUAGES:
    result = subprocess.run(
        [*emulator, status_texts, lang, *map(str, session_codes)], capture_output=True, timeout=120
    )
    if result.returncode != 0:
        failures.append(f"status_texts {lang}: rc={result.returncode}\n{result.stderr!r}")
        continue
    texts = {}
    for line in result.stdout.replace(b"\r\n", b"\n").split(b"\n"):
        if line:
            code, status, text = line.split(b"\t", 2)
            texts[int(code)] = (int(status), decode(text, lang))
    session[lang] = texts
for code in session_codes:
    english = session.get("en", {}).get(code)
    for lang in LANGUAGES:
        status, text = session.get(lang, {}).get(code, (None, ""))
        if status != 0 or not text or text.startswith("Unknown status"):
            failures.append(
                f"{label(code)}: the {lang} session describes it as {text!r} " f"(status {status})"
            )
        elif lang != "en" and english and text == english[1]:
            failures.append(f"{label(code)}: the {lang} session gives the English text: {text}")

# A code that nothing defines has no description: exit 1, reason on stderr.
result = subprocess.run([*emulator, tovar, "error", "0x12345"], capture_output=True, timeout=60)
if result.returncode != 1 or b"no description" not in result.stderr or result.stdout:
    failures.append(
        f"tovar error 0x12345: rc={result.returncode} {result.stdout!r} {result.stderr!r}"
    )

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(ordered)} status codes described in {', '.join(LANGUAGES)}")
