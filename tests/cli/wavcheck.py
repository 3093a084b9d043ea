"""Helpers shared by the CLI checks: WAV and SVG readers using the standard library."""
import struct
import xml.etree.ElementTree as ET

SVG_NS = "{http://www.w3.org/2000/svg}"


def read_wav(path):
    """Returns (format, channels, rate, bits, frames) of a RIFF/WAVE file, frames as tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path}: not RIFF/WAVE"
    assert struct.unpack("<I", data[4:8])[0] == len(data) - 8, f"{path}: RIFF size"
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        body = data[pos + 8 : pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            assert fmt is not None, f"{path}: data before fmt"
            form, channels, rate, byte_rate, align, bits = fmt
            assert byte_rate == rate * align and align == channels * bits // 8, f"{path}: fmt"
            assert len(body) == size and size % align == 0, f"{path}: data size"
            code = "f" if form == 3 else "h"
            values = struct.unpack(f"<{size // (bits // 8)}{code}", body)
            frames = [values[i : i + channels] for i in range(0, len(values), channels)]
            return form, channels, rate, bits, frames
        pos += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")


def svg_polylines(path):
    """Parses the SVG as XML; returns its polylines as lists of (x, y)."""
    root = ET.parse(path).getroot()
    assert root.tag == SVG_NS + "svg", f"{path}: root is {root.tag}"
    lines = []
    for el in root.iter(SVG_NS + "polyline"):
        points = [tuple(float(v) for v in p.split(",")) for p in el.get("points").split()]
        lines.append(points)
    return lines


def svg_title(path):
    root = ET.parse(path).getroot()
    texts = [el.text or "" for el in root.iter(SVG_NS + "text")]
    return texts[0] if texts else ""
