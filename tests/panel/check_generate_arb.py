"""`tovar generate --waveform arb --file`: the file formats it reads (the panel's
uploads go through the same reader), the files it refuses, and the output it plays.

usage: check_generate_arb.py TOVAR WORK_DIR
"""

import csv
import os
import shutil
import struct
import subprocess
import sys
import wave

tovar, work = sys.argv[1:3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, TOVAR_SESSION_DIR=os.path.join(work, "sessions"))
failures = []

ramp = [i / 50 - 1 for i in range(100)]  # -1 .. 0.98 in steps of 0.02


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    return path


pcm = os.path.join(work, "ramp.wav")
with wave.open(pcm, "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(50000)
    w.writeframes(b"".join(struct.pack("<hh", round(v * 32767), 0) for v in ramp))

# (label, file, extra arguments, exit code, text the error must contain, the rate the
# samples play at: the file's own, else 1 MS/s)
cases = [
    (
        "one sample per line",
        write("ramp.csv", "".join(f"{v}\n" for v in ramp)),
        [],
        0,
        "",
        1e6,
    ),
    (
        "capture table",
        write(
            "table.csv",
            "time,a,b\n" + "".join(f"{i * 2e-5},{v},0\n" for i, v in enumerate(ramp)),
        ),
        [],
        0,
        "",
        5e4,
    ),
    ("16-bit WAV, first channel", pcm, [], 0, "", 5e4),
    (
        "sample above 1",
        write("loud.csv", "0.5\n1.25\n"),
        [],
        1,
        "loud.csv: sample 2 is 1.25",
        None,
    ),
    (
        "not a number",
        write("text.csv", "0.5\nhalf\n"),
        [],
        1,
        "text.csv:2: 'half' is not a number",
        None,
    ),
    ("no samples", write("empty.csv", "\n"), [], 1, "empty.csv: no samples", None),
    (
        "other extension",
        write("ramp.txt", "0\n"),
        [],
        1,
        "must end in .wav or .csv",
        None,
    ),
    (
        "missing file",
        os.path.join(work, "none.csv"),
        [],
        1,
        "none.csv: cannot open",
        None,
    ),
    (
        "file without arb",
        write("f.csv", "0\n"),
        ["--waveform", "sine"],
        2,
        "--file needs --waveform arb",
        None,
    ),
    (
        "frequency with arb",
        write("g.csv", "0\n"),
        ["--frequency", "5"],
        2,
        "--frequency does not apply",
        None,
    ),
]
for number, (label, path, extra, want, text, rate) in enumerate(cases):
    capture = os.path.join(work, f"out{number}.csv")
    args = [
        "generate",
        "--waveform",
        "arb",
        "--file",
        path,
        "--amplitude",
        "4",
        "--offset",
        "0.5",
    ]
    args += ["--capture", capture, "--length", "100"]
    if "--waveform" in extra:
        args = ["generate", "--file", path] + extra
    else:
        args += extra
    result = subprocess.run([tovar, *args], capture_output=True, text=True, env=env, timeout=120)
    if result.returncode != want or text not in result.stderr:
        failures.append(f"{label}: rc={result.returncode} (want {want}) stderr={result.stderr!r}")
        continue
    if want != 0:
        continue
    # Gain is half the amplitude: a -1..+1 waveform spans 4 Vpp about the offset. The
    # CSV table keeps its own rate (50 kS/s), as does the WAV; each sample is held.
    with open(capture) as f:
        rows = list(csv.reader(f))[1:]
    volts = [float(r[1]) for r in rows]
    step = float(rows[1][0]) - float(rows[0][0])
    if abs(step * rate - 1) > 1e-6:
        failures.append(f"{label}: plays at {1 / step} S/s, expected {rate}")
    expected = [2 * v + 0.5 for v in ramp]
    tolerance = 1e-3 if path.endswith(".wav") else 1e-9
    if len(volts) != 100 or any(abs(a - b) > tolerance for a, b in zip(volts, expected)):
        failures.append(f"{label}: output {volts[:4]}... expected {expected[:4]}...")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("generate --waveform arb: ok")
