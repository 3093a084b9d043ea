"""Reading the simulator's CSV capture files (DriverSetup Capture:<path>.csv)."""

import csv
from collections import namedtuple

from ._runtime import _np

Capture = namedtuple("Capture", "time channels")
Capture.__doc__ = """A capture: `time` (s) and `channels` {name: volts}, NumPy arrays when
NumPy is installed, else lists."""


def read_capture(path):
    """The samples of a CSV capture the simulated instrument wrote: a Capture with the
    time column and one column per captured channel."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows or not rows[0] or rows[0][0] != "time":
        raise ValueError("%s: not a capture (its first column is not 'time')" % path)
    names = rows[0][1:]
    try:
        columns = [[float(v) for v in col] for col in zip(*rows[1:])] or [[]] * (len(names) + 1)
    except ValueError as exc:
        raise ValueError("%s: %s" % (path, exc)) from None
    if _np is not None:
        columns = [_np.array(c, dtype=_np.float64) for c in columns]
    return Capture(columns[0], dict(zip(names, columns[1:])))
