#!/usr/bin/env python3
"""Symbol lists for the second-family back-end, built from the objects of the first.

Reads the plug-in entry list and writes into OUT_DIR:
  harbor.syms  objcopy --redefine-syms pairs: Tovar_<Name> -> TovarHarbor_<Name>,
               FD_Tovar_<Name> -> FD_TovarHarbor_<Name>
  harbor.map   the version script exporting the functions the second family offers

For a PE build:
  harbor_symbols.py --objects OBJCOPY AR OUT_DIR OBJECT...
renames each object's symbols as in OUT_DIR/harbor.syms and archives the copies as
OUT_DIR/harbor_objects.a. A PE object lists its exports in a .drectve section that
the renaming does not reach: its exports are renamed the same way and kept only when
OUT_DIR/harbor.map exports them.
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

# Features the second family's hardware lacks: these entries are not exported, so the
# driver answers 0xBFFA0011 for them.
UNSUPPORTED = re.compile(
    r"Script|P2P|StreamEndpoint|FIRFilter|SparseMarker|WDT|GetTaskioTask|Complex|"
    r"NamedWaveform|DigitalGainAndOffset|SetConfigList|ReadQuartzMemory|DigitalPattern|"
    r"PauseTrigger|FreqList|ChannelArbWaveform|CheckWfmNameSize"
)

ENTRY = re.compile(r"^TOVAR_PLUGIN_ENTRY\((\w+), (\d+), (\w+),")
EXPORT = re.compile(r'-export:(?:"([^"]+)"|([^\s,]+))(,data)?')


def main(entries_header: str, out_dir: str) -> int:
    renames, exported = [], []
    for line in Path(entries_header).read_text().splitlines():
        m = ENTRY.match(line)
        if not m:
            continue
        table, name = m.group(1), m.group(3)
        main_prefix, harbor_prefix = (
            ("FD_Tovar_", "FD_TovarHarbor_")
            if table == "TovarFDWrapper"
            else ("Tovar_", "TovarHarbor_")
        )
        renames.append(f"{main_prefix}{name} {harbor_prefix}{name}")
        if not UNSUPPORTED.search(name):
            exported.append(harbor_prefix + name)
    if not renames:
        print(f"{entries_header}: no plug-in entries found", file=sys.stderr)
        return 1
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    syms = "\n".join(renames) + "\n"
    body = "".join(f"    {n};\n" for n in sorted(exported))
    vmap = (
        "{\n  global:\n" + body + "    SetFDRTTLSIndex;\n    TovarSim_*;\n" "  local:\n    *;\n};\n"
    )
    for name, text in (("harbor.syms", syms), ("harbor.map", vmap)):
        path = out / name
        if not path.exists() or path.read_text() != text:
            path.write_text(text)
    return 0


def rename_objects(objcopy: str, ar: str, out_dir: str, objects: list) -> int:
    out = Path(out_dir)
    renames = dict(line.split() for line in (out / "harbor.syms").read_text().splitlines())
    version_script = (out / "harbor.map").read_text()
    globals_ = version_script.split("global:")[1].split("local:")[0]
    patterns = [p.strip() for p in globals_.split(";") if p.strip()]
    exported = re.compile("|".join(re.escape(p).replace(r"\*", ".*") for p in patterns))

    def export(m: re.Match) -> str:
        name = m.group(1) or m.group(2)
        name = renames.get(name, name)
        return f'-export:"{name}"{m.group(3) or ""}' if exported.fullmatch(name) else ""

    work = out / "objects"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    copies = []
    for i, obj in enumerate(objects):
        raw, directives = work / f"{i}.drectve.in", work / f"{i}.drectve"
        command = [objcopy, f"--redefine-syms={out / 'harbor.syms'}"]
        dumped = subprocess.run(
            [objcopy, "--dump-section", f".drectve={raw}", obj, str(work / "scratch.o")],
            capture_output=True,
        )
        if dumped.returncode == 0 and raw.exists():
            text = raw.read_bytes().decode("latin-1")
            directives.write_bytes(
                (" " + " ".join(EXPORT.sub(export, text).split())).encode("latin-1")
            )
            command += ["--update-section", f".drectve={directives}"]
        copy = work / f"{i}_{Path(obj).name}"
        subprocess.run(command + [obj, str(copy)], check=True)
        copies.append(str(copy))
    archive = out / "harbor_objects.a"
    archive.unlink(missing_ok=True)
    subprocess.run([ar, "rcs", str(archive)] + copies, check=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "--objects":
        sys.exit(rename_objects(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))
    if len(sys.argv) != 3:
        print("usage: harbor_symbols.py TovarPluginEntries.h OUT_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
