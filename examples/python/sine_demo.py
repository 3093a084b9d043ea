#!/usr/bin/env python3
"""Generates a sine on the simulated instrument, captures the output to a CSV file
and checks it against the ideal sine; then asks for an amplitude out of range in a
French session and shows the error.

Run from a build tree:
    PYTHONPATH=<build>/python TOVAR_LIBRARY=<build>/lib/libTovar_64.so \
        python3 examples/python/sine_demo.py --out-dir /tmp/sine
Exit status 0 when the capture matches and the error was reported as expected.
"""

import argparse
import csv
import math
import os
import sys
import tempfile

import tovar
from tovar import constants as c

FREQUENCY = 1.0e6  # Hz
AMPLITUDE = 2.0  # V peak-to-peak
OFFSET = 0.25  # V
SAMPLES = 2000
IVI_ERROR_INVALID_VALUE = -1074135024  # 0xBFFA0010


def generate(capture):
    options = "Simulate=1, DriverSetup=Model:7302;Capture:%s;CaptureLength:%d" % (capture, SAMPLES)
    with tovar.Session("Dev1", options=options, reset=True) as s:
        model = s.get_string(c.TOVAR_ATTR_INSTRUMENT_MODEL)
        s.configure_output_mode(c.TOVAR_VAL_OUTPUT_FUNC)
        s.configure_standard_waveform("0", c.TOVAR_VAL_WFM_SINE, AMPLITUDE, OFFSET, FREQUENCY, 0.0)
        s.configure_output_enabled("0", True)
        s.initiate_generation()
        state = s.get_hardware_state()
        s.abort_generation()
    print(
        "model %s: generated %g Hz, %g Vpp, %g V offset (hardware state %d)"
        % (model, FREQUENCY, AMPLITUDE, OFFSET, state)
    )


def check_capture(capture):
    """Largest difference between the captured channel 0 and the ideal sine."""
    with open(capture, newline="") as f:
        rows = list(csv.reader(f))
    header, data = rows[0], rows[1:]
    if header[:2] != ["time", "0"] or len(data) != SAMPLES:
        raise SystemExit("unexpected capture layout: %s, %d rows" % (header, len(data)))
    worst = 0.0
    for row in data:
        t, v = float(row[0]), float(row[1])
        ideal = OFFSET + AMPLITUDE / 2 * math.sin(2 * math.pi * FREQUENCY * t)
        worst = max(worst, abs(v - ideal))
    peak = max(float(row[1]) for row in data)
    print(
        "capture %s: %d samples over %.3g s, peak %.6f V, largest error %.3g V"
        % (capture, len(data), float(data[-1][0]), peak, worst)
    )
    return worst


def out_of_range_in_french():
    """The error of an amplitude out of range, in a session whose language is French."""
    with tovar.Session("Dev1", options="Simulate=1, DriverSetup=Model:7302;Language:fr") as s:
        try:
            s.configure_amplitude("0", 100.0)
        except tovar.Error as e:
            return e
    raise SystemExit("an amplitude of 100 V was accepted")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out-dir", help="where to write the capture (default: a temporary folder)")
    a = ap.parse_args(argv)
    out_dir = a.out_dir or tempfile.mkdtemp(prefix="tovar-sine-")
    os.makedirs(out_dir, exist_ok=True)
    capture = os.path.join(out_dir, "sine.csv")

    generate(capture)
    worst = check_capture(capture)

    error = out_of_range_in_french()
    french = tovar.describe_status(error.code)
    print("amplitude 100 V rejected: status 0x%08X" % (error.code & 0xFFFFFFFF))
    print("  description: %s" % error.description)
    print("  en français: %s" % french)

    ok = (
        worst < 1e-9
        and error.code == IVI_ERROR_INVALID_VALUE
        and french == "Valeur non valide pour le paramètre ou la propriété."
    )
    print("OK" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
