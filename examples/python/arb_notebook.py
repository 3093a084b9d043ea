#!/usr/bin/env python3
"""An arbitrary waveform on the simulated instrument, captured and plotted.

Notebook-style: each "# %%" line starts a cell (Jupyter, VS Code and others run them
one by one); as a script it runs top to bottom:

    PYTHONPATH=<build>/python TOVAR_LIBRARY=<build>/lib/libTovar_64.so \\
        python3 examples/python/arb_notebook.py [OUT_DIR]

It writes the capture (capture.csv) and, when matplotlib is installed, the plot
(capture.png) into OUT_DIR (default: a new temporary folder). Without matplotlib it
says so and still exits 0; NumPy is used when installed. Exit status 1 when the
captured samples differ from the waveform.
"""

# %% Settings
import math
import os
import sys
import tempfile

import tovar

try:
    import numpy as np
except ImportError:
    np = None

OUT_DIR = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="tovar-arb-")
os.makedirs(OUT_DIR, exist_ok=True)
CAPTURE = os.path.join(OUT_DIR, "capture.csv")
SAMPLES = 1000  # one period of the waveform
SAMPLE_RATE = 100e6  # samples/s: a period of 10 us
GAIN, OFFSET = 2.0, 0.5  # output = GAIN * sample + OFFSET, in V

# %% The waveform: a sine with a fifth of its third harmonic, normalised to +-1
if np is not None:
    phase = 2 * np.pi * np.arange(SAMPLES) / SAMPLES
    wave = np.sin(phase) + 0.2 * np.sin(3 * phase)
    wave /= np.abs(wave).max()
else:
    wave = [
        math.sin(2 * math.pi * i / SAMPLES) + 0.2 * math.sin(6 * math.pi * i / SAMPLES)
        for i in range(SAMPLES)
    ]
    peak = max(abs(v) for v in wave)
    wave = [v / peak for v in wave]

# %% Generate it on a simulated 7302, capturing two periods of channel 0
options = "Simulate=1, DriverSetup=Model:7302;Capture:%s;CaptureLength:%d" % (CAPTURE, 2 * SAMPLES)
with tovar.Session("Dev1", options=options, reset=True) as s:
    handle = s.create_waveform_f64("0", wave)
    out = s.outputs["0"]
    if tovar.REFERENCE_FOUND:
        s.output_mode = tovar.OutputMode.ARB
        s.arb.sample_rate = SAMPLE_RATE
        out.arb.waveform_handle = handle
        out.arb.gain = GAIN
        out.arb.offset = OFFSET
        out.enabled = True
    else:  # a package built without the attribute reference has no properties
        s.configure_output_mode(tovar.constants.TOVAR_VAL_OUTPUT_ARB)
        s.configure_sample_rate(SAMPLE_RATE)
        s.configure_arb_waveform("0", handle, GAIN, OFFSET)
        s.configure_output_enabled("0", True)
    s.initiate_generation()
    s.abort_generation()
    print(
        "%s: %d samples at %g samples/s, gain %g, offset %g V"
        % (
            s.get_string(tovar.constants.TOVAR_ATTR_INSTRUMENT_MODEL),
            SAMPLES,
            SAMPLE_RATE,
            GAIN,
            OFFSET,
        )
    )

# %% Read the capture back and compare it with the waveform
capture = tovar.read_capture(CAPTURE)
volts = capture.channels["0"]
expected = [GAIN * v + OFFSET for v in wave] * 2
worst = max(abs(a - b) for a, b in zip(volts, expected))
print(
    "capture: %d samples over %.3g us, %.3f V to %.3f V, largest error %.3g V"
    % (len(volts), capture.time[-1] * 1e6, min(volts), max(volts), worst)
)

# %% Plot it
try:
    import matplotlib

    matplotlib.use("Agg")  # files only: this also runs without a display
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot (the capture is in %s)" % CAPTURE)
else:
    fig, ax = plt.subplots(figsize=(8, 3))
    ax.plot([t * 1e6 for t in capture.time], volts, label="channel 0")
    ax.set_xlabel("time (us)")
    ax.set_ylabel("output (V)")
    ax.set_title("Simulated 7302: arbitrary waveform")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(OUT_DIR, "capture.png"))
    print("plot: %s" % os.path.join(OUT_DIR, "capture.png"))

# %% Result
ok = len(volts) == 2 * SAMPLES and worst < 1e-9
print("OK" if ok else "FAILED: the capture differs from the waveform")
sys.exit(0 if ok else 1)
