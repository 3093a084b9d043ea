"""Runs `tovar demo --out DIR` as scripts/demo does and checks every file it writes."""
import csv
import os
import re
import shlex
import subprocess
import sys

from wavcheck import read_wav, svg_polylines, svg_title

# The command that runs tovar; a cross build names its emulator in TOVAR_EMULATOR.
tovar = shlex.split(os.environ.get("TOVAR_EMULATOR", "")) + [sys.argv[1]]
out = os.path.join(sys.argv[2], "demo-output")
if os.path.isdir(out):
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))

run = subprocess.run([*tovar, "demo", "--out", out], capture_output=True, text=True, timeout=60)
assert run.returncode == 0, f"demo failed ({run.returncode}):\n{run.stdout}\n{run.stderr}"
# Standard error holds at most the progress line of a slow run (sanitizer builds).
assert all(
    line.startswith("tovar: ") and line.endswith("...") for line in run.stderr.splitlines()
), run.stderr

expected = {
    "sine.wav",
    "sine.csv",
    "sine.svg",
    "arbitrary.wav",
    "arbitrary.svg",
    "sequence.wav",
    "sequence.svg",
}
assert set(os.listdir(out)) == expected, sorted(os.listdir(out))
# Paths as this system writes them: a Windows drive and backslashes on Windows.
reported = re.sub(r"\b[A-Z]:\\", "/", run.stdout).replace("\\", "/")
for name in expected:
    assert os.path.join(out, name) in reported, f"{name} not reported:\n{run.stdout}"
assert os.path.abspath(out) in reported, run.stdout

captures = {}
for stem in ("sine", "arbitrary", "sequence"):
    form, channels, rate, bits, frames = read_wav(os.path.join(out, stem + ".wav"))
    assert (form, channels, rate, bits) == (3, 2, 1000000, 32), (stem, form, channels, rate, bits)
    assert len(frames) == 2000, (stem, len(frames))
    lines = svg_polylines(os.path.join(out, stem + ".svg"))
    assert len(lines) == channels, (stem, len(lines))
    assert all(len(line) > 100 for line in lines), stem
    assert svg_title(os.path.join(out, stem + ".svg")), stem
    captures[stem] = frames

# The sine: 2 Vpp at 1 kHz on channel 0 (peak at a quarter period), 1 Vpp + 0.5 V at 90 deg
# on channel 1.
sine = captures["sine"]
assert abs(sine[0][0]) < 1e-6 and abs(sine[250][0] - 1.0) < 1e-3, sine[250]
assert abs(sine[0][1] - 1.0) < 1e-3 and abs(sine[250][1] - 0.5) < 1e-3, (sine[0], sine[250])
assert abs(sine[500][1]) < 1e-3, sine[500]
with open(os.path.join(out, "sine.csv"), newline="") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["time", "0", "1"], rows[0]
assert len(rows) == 2001, len(rows)
for i in (0, 123, 1999):
    assert abs(float(rows[i + 1][0]) - i / 1e6) < 1e-12
    for ch in (0, 1):
        assert abs(float(rows[i + 1][ch + 1]) - sine[i][ch]) < 1e-6, (i, ch)

# The sequence: channel 1 is off (0 V); channel 0 starts with the square at +1 V.
sequence = captures["sequence"]
assert all(frame[1] == 0.0 for frame in sequence)
assert abs(sequence[0][0] - 1.0) < 1e-6 and abs(sequence[150][0] + 1.0) < 1e-6

# The provoked error, in English with its status and in French.
assert "English: 0xBFFA0010" in run.stdout, run.stdout
assert "French:  Valeur non valide" in run.stdout, run.stdout
print("demo output ok")
