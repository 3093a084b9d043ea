"""`tovar panel` over HTTP, without a browser: the access rules (token, Host,
Origin, sizes), malformed requests, refused values, generation with its measured
capture, uploads, sequences and the live trace.

usage: check_http.py TOVAR WORK_DIR
"""

import math
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_process import Panel, environment  # noqa: E402

tovar, work = sys.argv[1:3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def expect(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}: {detail}")


panel = Panel(tovar, env=environment(work))
try:
    host = f"127.0.0.1:{panel.port}"
    local = f"localhost:{panel.port}"
    origin = f"http://127.0.0.1:{panel.port}"
    open_body = {"resource": "Dev1", "options": "Simulate=1", "language": "en"}

    # Access: (label, method, path, body, headers, send token, expected status).
    other_token = "0" * len(panel.token)
    access = [
        ("no token", "GET", "/api/state", None, {}, False, 403),
        ("no token on the page", "GET", "/", None, {}, False, 403),
        (
            "wrong token",
            "GET",
            "/api/state",
            None,
            {"X-Tovar-Token": other_token},
            False,
            403,
        ),
        (
            "short token",
            "GET",
            "/api/state",
            None,
            {"X-Tovar-Token": panel.token[:8]},
            False,
            403,
        ),
        (
            "token in the query",
            "GET",
            f"/api/state?token={panel.token}",
            None,
            {},
            False,
            200,
        ),
        ("page", "GET", "/", None, {}, True, 200),
        ("host 127.0.0.1", "GET", "/api/state", None, {"Host": host}, True, 200),
        ("host localhost", "GET", "/api/state", None, {"Host": local}, True, 200),
        (
            "foreign host",
            "GET",
            "/api/state",
            None,
            {"Host": "evil.example"},
            True,
            421,
        ),
        (
            "rebound name",
            "GET",
            "/api/state",
            None,
            {"Host": f"evil.example:{panel.port}"},
            True,
            421,
        ),
        ("other port", "GET", "/api/state", None, {"Host": "127.0.0.1:1"}, True, 421),
        (
            "foreign origin",
            "POST",
            "/api/session/open",
            open_body,
            {"Origin": "http://evil.example"},
            True,
            403,
        ),
        (
            "null origin",
            "POST",
            "/api/session/open",
            open_body,
            {"Origin": "null"},
            True,
            403,
        ),
        ("capture without a session", "GET", "/api/capture", None, {}, True, 409),
        (
            "own origin",
            "POST",
            "/api/session/open",
            open_body,
            {"Origin": origin},
            True,
            200,
        ),
        (
            "too large",
            "POST",
            "/api/channel",
            b"{" + b" " * (9 << 20) + b"}",
            {"Content-Type": "application/json"},
            True,
            413,
        ),
        (
            "not JSON",
            "POST",
            "/api/channel",
            b"{channel:",
            {"Content-Type": "application/json"},
            True,
            400,
        ),
        (
            "JSON list",
            "POST",
            "/api/channel",
            b"[1]",
            {"Content-Type": "application/json"},
            True,
            400,
        ),
        (
            "form post",
            "POST",
            "/api/initiate",
            b"a=1",
            {"Content-Type": "application/x-www-form-urlencoded"},
            True,
            415,
        ),
        (
            "wrong type",
            "POST",
            "/api/channel",
            {"channel": 0, "amplitude": 1},
            {},
            True,
            400,
        ),
        (
            "number as text",
            "POST",
            "/api/channel",
            {"channel": "0", "amplitude": "1"},
            {},
            True,
            400,
        ),
        (
            "unknown channel",
            "POST",
            "/api/channel",
            {"channel": "9", "amplitude": 1},
            {},
            True,
            400,
        ),
        (
            "unknown waveform",
            "POST",
            "/api/channel",
            {"channel": "0", "waveform": "saw"},
            {},
            True,
            400,
        ),
        (
            "unknown language",
            "POST",
            "/api/session/open",
            {"language": "xx"},
            {},
            True,
            400,
        ),
        ("bad trace position", "GET", "/api/trace?after=abc", None, {}, True, 400),
        ("unknown page", "GET", "/etc/passwd", None, {}, True, 404),
        (
            "upload as JSON",
            "POST",
            "/api/arb/upload?name=a.csv",
            {"x": 1},
            {},
            True,
            415,
        ),
    ]
    for label, method, path, body, headers, token, want in access:
        status, response_headers, value = panel.request(method, path, body, headers, token=token)
        expect(
            label,
            status == want,
            f"{method} {path}: {status} {value!r:.200}, expected {want}",
        )
        expect(
            label + " (no CORS)",
            not any(h.lower().startswith("access-control-") for h in response_headers),
        )
        if status >= 400 and status != 404 or method == "POST" and status != 200:
            expect(
                label + " (message)",
                isinstance(value, dict) and value.get("error"),
                repr(value)[:200],
            )
        if path == "/" and status == 200:
            expect("page assets", "/panel.js?token=" + panel.token in value, value[:300])
            csp = response_headers.get("Content-Security-Policy", "")
            expect(
                "page policy",
                "default-src 'none'" in csp and "script-src 'self'" in csp,
                csp,
            )

    # A malformed request line gets a 4xx and the server goes on.
    with socket.create_connection(("127.0.0.1", panel.port), timeout=10) as raw:
        raw.sendall(b"NONSENSE\r\n\r\n")
        reply = raw.recv(200)
    expect("malformed request", reply.startswith(b"HTTP/1.1 4"), reply)

    # A refused value: the description in the session's language, the state unchanged.
    panel.ok(
        "POST",
        "/api/session/open",
        {"resource": "Dev1", "options": "Simulate=1", "language": "fr"},
    )
    sine = {
        "channel": "0",
        "waveform": "sine",
        "frequency": 5000,
        "amplitude": 2,
        "offset": 0,
        "enabled": True,
    }
    panel.ok("POST", "/api/channel", sine)
    status, _, value = panel.request("POST", "/api/channel", {"channel": "0", "amplitude": 500})
    expect(
        "out of range",
        status == 422 and value.get("status") == "0xBFFA0010",
        f"{status} {value!r}",
    )
    expect(
        "French description",
        "Valeur non valide" in value.get("description", ""),
        value.get("description"),
    )
    state = panel.ok("GET", "/api/state")
    expect("state kept", state["channels"][0]["amplitude"] == 2, state["channels"][0])
    # A request refused half way leaves what it changed first as it was.
    status, _, value = panel.request(
        "POST",
        "/api/channel",
        {
            "channel": "0",
            "amplitude": 3,
            "mode": "arb",
            "arbWaveform": 999,
            "gain": 1,
            "offset": 0,
        },
    )
    after = panel.ok("GET", "/api/state")
    expect("refused half way", status == 422, f"{status} {value!r:.200}")
    expect(
        "changes undone",
        after["channels"][0]["amplitude"] == 2 and after["mode"] == "function",
        (after["mode"], after["channels"][0]),
    )

    # Descriptions come in UTF-8 from each language's code page (1252, 932).
    for language, text in (("de", "Ungültiger Wert"), ("jp", "値が無効です")):
        panel.ok("POST", "/api/session/open", {"language": language})
        status, _, value = panel.request("POST", "/api/channel", {"channel": "0", "amplitude": 500})
        expect(
            f"{language} description",
            status == 422 and text in value.get("description", ""),
            value,
        )
    panel.ok("POST", "/api/session/open", {"language": "fr"})
    panel.ok("POST", "/api/channel", sine)

    # Generation: the capture's measured frequency and amplitude, then a change while
    # generating shows in the next capture.
    started = panel.ok("POST", "/api/initiate", {})
    expect("generating", started["generating"], started)
    capture = panel.ok("GET", "/api/capture")
    channel0 = capture["channels"][0]
    expect("measured 5 kHz", abs(channel0["frequency"] - 5000) < 25, channel0["frequency"])
    expect("measured 2 Vpp", abs(channel0["peakToPeak"] - 2) < 0.01, channel0["peakToPeak"])
    expect(
        "time samples",
        len(channel0["time"]) == 2000 and len(channel0["spectrumDb"]) <= 512,
    )
    panel.ok("POST", "/api/channel", {"channel": "0", "frequency": 12000})
    again = panel.ok("GET", "/api/capture")
    expect(
        "live capture",
        again["version"] > capture["version"],
        (again["version"], capture["version"]),
    )
    unchanged = panel.ok("GET", f"/api/capture?known={again['version']}")
    expect(
        "unchanged capture",
        unchanged["version"] == again["version"] and "channels" not in unchanged,
        unchanged,
    )
    expect(
        "measured 12 kHz",
        abs(again["channels"][0]["frequency"] - 12000) < 50,
        again["channels"][0]["frequency"],
    )
    panel.ok("POST", "/api/abort", {})

    # Uploads: a rejected file is named by the user's name; a good one is downloaded,
    # put in a sequence and played.
    status, _, value = panel.request(
        "POST",
        "/api/arb/upload?name=loud.csv",
        b"0.5\n1.5\n",
        {"Content-Type": "application/octet-stream"},
    )
    expect(
        "upload out of range",
        status == 422 and "loud.csv: sample 2" in value.get("error", ""),
        value,
    )
    expect("upload hides the private path", work not in value.get("error", ""), value)
    status, _, value = panel.request(
        "POST",
        "/api/arb/upload?name=x.txt",
        b"0\n",
        {"Content-Type": "application/octet-stream"},
    )
    expect("upload name", status == 400, f"{status} {value!r}")
    samples = "".join(f"{math.sin(2 * math.pi * i / 256):.6f}\n" for i in range(256)).encode()
    status, _, upload = panel.request(
        "POST",
        "/api/arb/upload?name=sine.csv",
        samples,
        {"Content-Type": "application/octet-stream"},
    )
    expect(
        "upload",
        status == 200 and upload["samples"] == 256 and len(upload["preview"]) == 256,
        upload,
    )
    downloaded = panel.ok("POST", "/api/arb/download", {"upload": upload["upload"]})
    handle = downloaded["handle"]
    expect(
        "waveform listed",
        [w["handle"] for w in downloaded["waveforms"]] == [handle],
        downloaded["waveforms"],
    )
    sequence = panel.ok("POST", "/api/sequence", {"steps": [{"waveform": handle, "loops": 2}]})
    # (label, sequence steps) a well-formed request never passes to the driver
    for label, steps in [
        ("empty sequence", []),
        ("huge handle", [{"waveform": 1e300, "loops": 1}]),
        ("fractional loops", [{"waveform": handle, "loops": 1.5}]),
        ("step not an object", [handle]),
    ]:
        status, _, value = panel.request("POST", "/api/sequence", {"steps": steps})
        expect(label, status == 400, f"{status} {value!r}")
    played = panel.ok(
        "POST",
        "/api/channel",
        {
            "channel": "0",
            "mode": "sequence",
            "arbSequence": sequence["handle"],
            "gain": 1,
            "offset": 0,
        },
    )
    expect(
        "sequence mode",
        played["mode"] == "sequence" and played["channels"][0]["arbSequence"] == sequence["handle"],
        played,
    )

    # The live trace lists the calls, numbered; the recorder can be switched off.
    trace = panel.ok("GET", "/api/trace")
    functions = [r["function"] for r in trace["records"]]
    expect(
        "trace",
        "Tovar_InitiateGeneration" in functions and "Tovar_CreateArbSequence" in functions,
        functions[-20:],
    )
    failed = [
        r
        for r in trace["records"]
        if r["function"] == "Tovar_ConfigureStandardWaveform" and not r["ok"]
    ]
    expect(
        "trace shows the refusal",
        failed and failed[0]["status"] == "0xBFFA0010",
        failed,
    )
    later = panel.ok("GET", f"/api/trace?after={trace['records'][-1]['number']}")
    expect(
        "trace from a position",
        all(r["number"] > trace["records"][-1]["number"] for r in later["records"]),
        later,
    )
    expect(
        "trace off",
        panel.ok("POST", "/api/trace", {"enabled": False})["enabled"] is False,
    )

    # The range the page shows for a control is what the instrument accepts.
    limits = state["controls"]["amplitude"]["range"]
    status, _, value = panel.request(
        "POST", "/api/channel", {"channel": "1", "amplitude": limits["max"]}
    )
    expect(
        "amplitude at the shown maximum",
        status == 200,
        f"{limits} {status} {value!r:.300}",
    )
    status, _, value = panel.request(
        "POST", "/api/channel", {"channel": "1", "amplitude": limits["max"] * 1.01}
    )
    expect(
        "amplitude above the shown maximum",
        status == 422,
        f"{limits} {status} {value!r:.300}",
    )

    # Attributes: every one of the reference with its value; set where writable.
    attributes = {a["name"]: a for a in panel.ok("GET", "/api/attributes?channel=0")["attributes"]}
    amplitude = attributes.get("TOVAR_ATTR_FUNC_AMPLITUDE", {})
    expect(
        "attribute value",
        amplitude.get("value") == 2 and amplitude.get("unit") == "Vpp",
        amplitude,
    )
    expect(
        "read-only attribute",
        attributes.get("TOVAR_ATTR_CHANNEL_COUNT", {}).get("value") == 2,
    )
    # (name, value, expected status)
    settings = [
        ("TOVAR_ATTR_FUNC_FREQUENCY", 7000.0, 200),
        ("TOVAR_ATTR_FUNC_FREQUENCY", 1e15, 422),
        ("TOVAR_ATTR_FUNC_FREQUENCY", "fast", 400),
        ("TOVAR_ATTR_OUTPUT_ENABLED", 1, 400),
        ("TOVAR_ATTR_CHANNEL_COUNT", 3, 400),
        ("TOVAR_ATTR_NO_SUCH_THING", 1, 404),
    ]
    for name, value, want in settings:
        status, _, answer = panel.request(
            "POST", "/api/attribute", {"name": name, "channel": "0", "value": value}
        )
        expect(f"set {name}={value!r}", status == want, f"{status} {answer!r:.300}")
    frequency = panel.ok("GET", "/api/state")["channels"][0]["frequency"]
    expect("attribute set, refused values ignored", frequency == 7000, frequency)
    # A capture the option string names is used as it is and kept.
    mine = os.path.join(work, "mine.csv")
    options = f"Simulate=1, DriverSetup=Capture:{mine};CaptureLength:5000"
    panel.ok("POST", "/api/session/open", {"options": options})
    panel.ok("POST", "/api/channel", sine)
    panel.ok("POST", "/api/initiate", {})
    own = panel.ok("GET", "/api/capture")
    expect(
        "own capture",
        own.get("length") == 5000 and own.get("sampleRate") == 1e6,
        own.get("length"),
    )
    panel.ok("POST", "/api/session/close", {})
    status, _, value = panel.request("POST", "/api/initiate", {})
    expect("no session", status == 409, f"{status} {value!r}")
    expect("own capture kept", os.path.exists(mine))

    # A port in use is an error, not a shared port.
    second = subprocess.run(
        [tovar, "panel", "--port", str(panel.port)],
        capture_output=True,
        text=True,
        timeout=30,
        env=environment(work),
    )
    expect(
        "port in use",
        second.returncode == 1 and "cannot listen" in second.stderr,
        second,
    )

    code, out, err = panel.stop()
    expect("clean stop", code == 0 and "stopped" in out, f"rc={code} {out!r} {err!r}")
    leftovers = [name for name in os.listdir(work) if name.startswith("tovar-panel-")]
    expect("private folder removed", not leftovers, leftovers)
finally:
    panel.kill()

# --open: the browser gets a private file that leads to the page; the token is on no
# command line.
browser = os.path.join(work, "browser.sh")
log = os.path.join(work, "browser.log")
with open(browser, "w") as f:
    f.write(
        f'#!/bin/sh\n{{ echo "$@"; stat -c %a "$1"; cat "$1"; }} > {log}.part && mv {log}.part {log}\n'
    )
os.chmod(browser, 0o755)
env = environment(work)
env["BROWSER"] = browser
opened = Panel(tovar, "--open", env=env)
try:
    for _ in range(100):
        if os.path.exists(log):
            break
        time.sleep(0.05)
    with open(log) as f:
        argv, mode, page = f.read().split("\n", 2)
    expect("--open: token off the command line", opened.token not in argv, argv)
    expect("--open: private file", mode == "600", mode)
    expect("--open: the page's address", opened.url in page, page)
    code, _, err = opened.stop()
    expect("--open: clean stop", code == 0, err)
finally:
    opened.kill()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("panel HTTP interface: ok")
