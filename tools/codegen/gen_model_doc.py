#!/usr/bin/env python3
"""Writes the model table of docs/simulator.md from api/models.json.

  gen_model_doc.py MODELS_JSON DOC [--check]

The table sits between the BEGIN and END markers below in DOC. Without --check the
table is rewritten in place; with --check nothing is written and the exit status is 1
when the document's table differs from the model file's (the test suite runs this).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_models import load  # noqa: E402

BEGIN = "<!-- BEGIN model table: written by tools/codegen/gen_model_doc.py from api/models.json -->"
END = "<!-- END model table -->"


def decimal(v):
    """100000000 -> '100 M', 25000000 -> '25 M', 43000000 -> '43 M'."""
    for factor, suffix in ((1e9, " G"), (1e6, " M"), (1e3, " k")):
        if v >= factor:
            return "%g%s" % (v / factor, suffix)
    return "%g" % v


def binary(v):
    """16777216 -> '16 Mi', 262144 -> '256 Ki'."""
    for factor, suffix in ((1 << 30, " Gi"), (1 << 20, " Mi"), (1 << 10, " Ki")):
        if v >= factor and v % factor == 0:
            return "%d%s" % (v // factor, suffix)
    return str(v)


def features(m):
    out = []
    if m["analogFilter"] and m["digitalFilter"]:
        out.append("analog + digital filter")
    elif m["analogFilter"]:
        out.append("analog filter")
    elif m["digitalFilter"]:
        out.append("digital filter")
    if m["digitalPatterning"]:
        out.append("digital pattern")
    if m["scripts"]:
        out.append("scripts")
    if m["complexData"]:
        out.append("I/Q processing")
    return ", ".join(out) or "-"


def table(models):
    rows = [
        "| Model | Ch | Bus | Max rate (S/s) | Memory | Quantum / min size | Waveforms "
        "| Sequences (len, loops) | Freq lists (len) | DAC | Amplitude (Vpp) | Offset (V) "
        "| Max sine (Hz) | Features |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for m in models:
        seq = (
            "%d (%d..%d, %d)"
            % (m["maxSequences"], m["minSequenceLength"], m["maxSequenceLength"], m["maxLoopCount"])
            if m["sequences"]
            else "none"
        )
        lists = (
            "%d (%d..%d)" % (m["maxFreqLists"], m["minFreqListLength"], m["maxFreqListLength"])
            if m["frequencyLists"]
            else "none"
        )
        cells = [
            m["name"],
            str(m["channels"]),
            m["bus"],
            decimal(m["maxSampleRate"]),
            binary(m["memorySamples"]),
            "%d / %d" % (m["waveformQuantum"], m["minWaveformSize"]),
            str(m["maxWaveforms"]),
            seq,
            lists,
            str(m["dacBits"]),
            "%g..%g" % (m["minAmplitude"], m["maxAmplitude"]),
            "±%g" % m["maxOffset"],
            decimal(m["maxFuncFrequency"]),
            features(m),
        ]
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("models")
    ap.add_argument("doc")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    _, families = load(args.models)
    with open(args.doc, encoding="utf-8") as f:
        text = f.read()
    start = text.find(BEGIN)
    stop = text.find(END)
    if start < 0 or stop < start:
        sys.exit("%s: the model table markers are missing:\n  %s\n  %s" % (args.doc, BEGIN, END))
    head = text[: start + len(BEGIN)] + "\n"
    wanted = head + table(families["main"]) + text[stop:]
    if wanted == text:
        return 0
    if args.check:
        sys.stderr.write(
            "%s: the model table differs from %s; run\n  %s %s %s\n"
            % (args.doc, args.models, sys.argv[0], args.models, args.doc)
        )
        return 1
    with open(args.doc, "w", encoding="utf-8") as f:
        f.write(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main())
