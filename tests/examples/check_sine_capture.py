#!/usr/bin/env python3
"""Checks that a capture holds the README program's sine: 1 V peak on the first
output, twenty periods in 2,000 samples (not silence, not a constant)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cli"))
import wavcheck  # noqa: E402

_, _, rate, _, frames = wavcheck.read_wav(sys.argv[1])
first = [f[0] for f in frames]
peak = max(abs(v) for v in first)
rising = sum(1 for a, b in zip(first, first[1:]) if a < 0 <= b)
print(f"{sys.argv[1]}: {len(first)} samples at {rate} S/s, peak {peak:.4f} V, {rising} periods")
if len(first) != 2000 or abs(peak - 1.0) > 0.01 or abs(rising - 20) > 1:
    sys.exit("the capture does not hold a 1 kHz sine of 2 Vpp over 20 ms")
