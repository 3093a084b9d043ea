#!/usr/bin/env python3
"""Symbol lists for the second-family back-end, built from the objects of the first.

Reads the plug-in entry list and writes into OUT_DIR:
  harbor.syms  objcopy --redefine-syms pairs: Tovar_<Name> -> TovarHarbor_<Name>,
               FD_Tovar_<Name> -> FD_TovarHarbor_<Name>
  harbor.map   the version script exporting the functions the second family offers
"""
import re
import sys
from pathlib import Path

# Features the second family's hardware lacks: these entries are not exported, so the
# driver answers 0xBFFA0011 for them.
UNSUPPORTED = re.compile(
    r"Script|P2P|StreamEndpoint|FIRFilter|SparseMarker|WDT|GetTaskioTask|Complex|"
    r"NamedWaveform|DigitalGainAndOffset|SetConfigList|ReadQuartzMemory|DigitalPattern|"
    r"PauseTrigger|FreqList|ChannelArbWaveform|CheckWfmNameSize")

ENTRY = re.compile(r"^TOVAR_PLUGIN_ENTRY\((\w+), (\d+), (\w+),")


def main(entries_header: str, out_dir: str) -> int:
    renames, exported = [], []
    for line in Path(entries_header).read_text().splitlines():
        m = ENTRY.match(line)
        if not m:
            continue
        table, name = m.group(1), m.group(3)
        main_prefix, harbor_prefix = ("FD_Tovar_", "FD_TovarHarbor_") if table == "TovarFDWrapper" \
            else ("Tovar_", "TovarHarbor_")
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
    vmap = ("{\n  global:\n" + body + "    SetFDRTTLSIndex;\n    TovarSim_*;\n"
            "  local:\n    *;\n};\n")
    for name, text in (("harbor.syms", syms), ("harbor.map", vmap)):
        path = out / name
        if not path.exists() or path.read_text() != text:
            path.write_text(text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: harbor_symbols.py TovarPluginEntries.h OUT_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
