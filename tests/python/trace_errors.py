#!/usr/bin/env python3
"""Trace records describe the failure of their own call, in UTF-8.

Runs failing calls on the simulator with the real trace recorder writing to
$TOVAR_TRACE_FILE, then reads the records back:
- a failing call on a session carries the description the back-end stored with it;
- while an older error of the session is unread, the back-end cannot store a new one:
  the record says so instead of showing the older text;
- after a failure on handle 0 that the program never read, the next unrelated failing
  call carries its own description, not the unread one;
- a Japanese session's description arrives as UTF-8 text.
"""
import ctypes
import json
import os
import sys

lib = ctypes.CDLL(os.environ["TOVAR_LIBRARY"])
trace = os.environ["TOVAR_TRACE_FILE"]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def open_session(options):
    vi = ctypes.c_uint32(0)
    st = lib.Tovar_InitWithOptions(b"", 0, 1, options.encode(), ctypes.byref(vi))
    assert st >= 0, f"open {options}: {st:#x}"
    return vi.value


lib.Tovar_ConfigureAmplitude.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_double]
lib.Tovar_ConfigureSampleRate.argtypes = [ctypes.c_uint32, ctypes.c_double]
lib.Tovar_reset.argtypes = [ctypes.c_uint32]

english = open_session("Simulate=1, DriverSetup=Model:7302")
lib.Tovar_ConfigureAmplitude(english, b"0", 50.0)  # 1: stored with the session
lib.Tovar_ConfigureSampleRate(english, -5.0)  # 2: 1 is unread: not stored
code = ctypes.c_int32(0)
buffer = ctypes.create_string_buffer(1024)
lib.Tovar_GetError(english, ctypes.byref(code), 1024, buffer)  # the program reads 1
lib.Tovar_reset(0)  # 3: handle 0, never read
lib.Tovar_ConfigureSampleRate(english, -5.0)  # 4: unrelated, on the session
lib.Tovar_ConfigureSampleRate(0, 1.0)  # 5: handle 0 again, record occupied
japanese = open_session("Simulate=1, DriverSetup=Model:7302;Language:jp")
lib.Tovar_ConfigureAmplitude(japanese, b"0", 50.0)  # 6: Japanese session
lib.Tovar_close(english)
lib.Tovar_close(japanese)

with open(trace, encoding="utf-8") as f:  # a record that is not UTF-8 fails here
    records = [json.loads(line) for line in f if '"fn"' in line]
failing = [r for r in records if r["status"] < 0]
texts = [
    next((e.get("value", "") for e in r["returns"] if e["name"] == "dummyerror"), None)
    for r in failing
]
print(
    "\n".join(f"{r['fn']}: {r['status'] & 0xFFFFFFFF:#010x}: {t!r}" for r, t in zip(failing, texts))
)
check(len(failing) == 6, f"{len(failing)} failing records, wanted 6")
if len(failing) == 6:
    check("Value: 50" in texts[0], "1: the back-end's description")
    check("not recorded" in texts[1] and "50" not in texts[1], "2: no older text")
    check("session handle is not valid" in texts[2], "3: handle 0's own description")
    check(
        "session handle" not in texts[3] and "-5" in texts[3],
        "4: its own description, not the unread one of handle 0",
    )
    check("session handle is not valid" in texts[4], "5: described although 3 is unread")
    check(any(ord(c) >= 0x3000 for c in texts[5]), "6: Japanese text in UTF-8")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
