"""Runs the tovar CLI on a recorded trace and checks what it prints.

usage: check_cli.py TOVAR TRACE.jsonl WORKDIR
"""
import csv
import io
import json
import os
import shlex
import subprocess
import sys

tovar, trace, workdir = sys.argv[1:4]
# The command that runs tovar; a cross build names its emulator in TOVAR_EMULATOR.
tovar = shlex.split(os.environ.get("TOVAR_EMULATOR", "")) + [tovar]
failures = []


def run(*args):
    p = subprocess.run([*tovar, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def check(cond, what):
    if not cond:
        failures.append(what)


# The table lists every call, with the I/O-trace columns.
rc, out, err = run("trace", "show", trace)
check(rc == 0, f"show: exit {rc}: {err}")
header = out.splitlines()[0].split()
check(header == ["#", "Call", "Status", "Start", "Duration", "PID", "TID"], f"header {header}")
check("6 calls" in out, "show: six calls")
check("0xBFFA0010" in out and "0xBFFA1190" in out, "show: error statuses in hex")

# Errors only, as CSV: the two failing calls, each with its description.
rc, out, err = run("trace", "show", trace, "--errors", "--format", "csv")
check(rc == 0, f"csv: exit {rc}: {err}")
rows = list(csv.DictReader(io.StringIO(out)))
check(len(rows) == 2, f"csv: {len(rows)} error rows")
check(
    all(r["status"].startswith("0xBFFA") and r["ok"] == "0" for r in rows),
    f"csv: statuses in hex: {[r['status'] for r in rows]}",
)
check(any('"sampleRate", -5' in r["error"] for r in rows), "csv: quoted description")
check(len({r["tid"] for r in rows}) == 2, "csv: the calls came from two threads")

# JSON output is an array of the records; filters combine.
rc, out, err = run(
    "trace",
    "show",
    trace,
    "--format",
    "json",
    "--function",
    "tovar_configuresamplerate",
    "--session",
    "1",
)
records = json.loads(out)
check(rc == 0 and len(records) == 2, f"json: {len(records)} records")
check(all(r["fn"] == "Tovar_ConfigureSampleRate" for r in records), "json: function filter")

# Detail view of the FIR call: the contents of the 4-element array.
rc, out, err = run("trace", "show", trace, "--call", "3")
check(rc == 0 and "Tovar_GetFIRFilterCoefficients" in out, "call 3: function")
check("ViReal64[4] (20)" in out and "[0.125, 0.25, 0.25, 0.125]" in out, "call 3: array")

# Export for a timeline viewer.
out_json = os.path.join(workdir, "chrome_trace.json")
rc, out, err = run("trace", "export", trace, "--chrome", out_json)
check(rc == 0, f"export: exit {rc}: {err}")
with open(out_json) as f:
    chrome = json.load(f)
events = chrome["traceEvents"]
check(len(events) == 6, f"export: {len(events)} events")
check(all(e["ph"] == "X" and e["dur"] >= 0 and e["ts"] >= 0 for e in events), "export: events")
check(events[0]["name"] == "Tovar_InitWithOptions", "export: order")

# --help everywhere; failures exit non-zero with a message.
for args in (
    ["--help"],
    ["trace", "--help"],
    ["trace", "show", "--help"],
    ["trace", "export", "--help"],
):
    rc, out, err = run(*args)
    check(rc == 0 and "Usage: tovar" in out, f"help {args}")
for args, code, text in (
    (["trace", "show", os.path.join(workdir, "missing.jsonl")], 1, "cannot open"),
    (["trace", "show", trace, "--call", "99"], 1, "no call number 99"),
    (["trace", "show", trace, "--format", "xml"], 2, "unknown format"),
    (["trace", "export", trace], 2, "missing --chrome"),
    (["trace", "frobnicate"], 2, "unknown command"),
    (["nosuch"], 2, "unknown command"),
):
    rc, out, err = run(*args)
    check(rc == code and text in err, f"{args}: exit {rc}, stderr {err!r}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
