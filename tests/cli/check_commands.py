"""Runs the driver subcommands of `tovar` as a user would: happy paths and error exits."""
import csv
import json
import math
import re
import os
import shlex
import subprocess
import sys

from wavcheck import read_wav, svg_polylines

# The command that runs tovar; a cross build names its emulator in TOVAR_EMULATOR.
tovar = shlex.split(os.environ.get("TOVAR_EMULATOR", "")) + [sys.argv[1]]
work = sys.argv[2]
os.makedirs(work, exist_ok=True)
failures = []


def run(*args, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    result = subprocess.run([*tovar, *args], capture_output=True, timeout=60, env=full_env)
    # Under Wine a process now and then fails to start on a loaded machine: it exits
    # non-zero having printed nothing, which tovar itself never does. Run it once more
    # and say so; a second silent failure stands.
    if tovar[:-1] and result.returncode != 0 and not result.stdout and not result.stderr:
        print(
            f"note: {args!r} exited {result.returncode} without output under the "
            "emulator; running it again",
            file=sys.stderr,
        )
        result = subprocess.run([*tovar, *args], capture_output=True, timeout=60, env=full_env)
    return result


def expect(result, code, out=None, err=None, label=""):
    text_out = result.stdout.decode("utf-8").replace("\r\n", "\n")
    text_err = result.stderr.decode("utf-8").replace("\r\n", "\n")
    where = f"{label or 'tovar'}: rc={result.returncode}\nstdout:\n{text_out}\nstderr:\n{text_err}"
    if result.returncode != code:
        failures.append(f"expected exit {code}; {where}")
    for needle in [out] if isinstance(out, str) else out or []:
        if needle not in text_out:
            failures.append(f"stdout lacks {needle!r}; {where}")
    for needle in [err] if isinstance(err, str) else err or []:
        if needle not in text_err:
            failures.append(f"stderr lacks {needle!r}; {where}")
    return text_out, text_err


def path(name):
    return os.path.join(work, name)


# Top level and --help of every subcommand.
expect(run(), 2, err="Usage: tovar <command>")
expect(run("bogus"), 2, err="unknown command 'bogus'")
for command in ("attributes", "demo", "devices", "error", "generate", "script", "trace"):
    expect(run(command, "--help"), 0, out=f"Usage: tovar {command}", label=f"{command} --help")
    expect(run("help", command), 0, out=f"Usage: tovar {command}", label=f"help {command}")
expect(run("help"), 0, out=["Usage: tovar <command>", "--version"])
expect(run("help", "bogus"), 2, err="unknown command 'bogus'")
expect(run("help", "error", "generate"), 2, err="expected one command name")
expect(run("--version"), 0, out=["tovar 1.", "driver revision: 1."])
expect(run("--version", "x"), 2, err="takes no arguments")

# generate: defaults work and are quiet.
out, err = expect(run("generate"), 0, label="generate defaults")
noise = [line for line in err.splitlines() if not line.endswith("...")]  # progress of a slow run
if out or noise:
    failures.append(f"generate is not quiet: {out!r} {err!r}")

# generate: WAV capture with its plot; the values are the requested sine.
wav, svg = path("gen.wav"), path("gen.svg")
expect(
    run(
        "generate",
        "--frequency",
        "2000",
        "--amplitude",
        "4",
        "--offset",
        "1",
        "--sample-rate",
        "1e6",
        "--length",
        "1000",
        "--capture",
        wav,
        "--plot",
        svg,
    ),
    0,
    label="generate wav",
)
form, channels, rate, bits, frames = read_wav(wav)
assert (form, rate, bits, len(frames)) == (3, 1000000, 32, 1000), (form, rate, bits, len(frames))
for i in (0, 125, 375, 999):
    want = 1 + 2 * math.sin(2 * math.pi * 2000 * i / 1e6)
    assert abs(frames[i][0] - want) < 1e-4, (i, frames[i][0], want)
assert len(svg_polylines(svg)) == 1  # the generated channel only

# generate: CSV capture of a DC level on channel 1.
csv_path = path("gen.csv")
expect(
    run(
        "generate",
        "--channel",
        "1",
        "--waveform",
        "dc",
        "--offset",
        "0.75",
        "--length",
        "64",
        "--capture",
        csv_path,
    ),
    0,
    label="generate csv",
)
with open(csv_path, newline="") as f:
    rows = list(csv.reader(f))
assert rows[0][:3] == ["time", "0", "1"] and len(rows) == 65, rows[:2]
assert all(abs(float(r[2]) - 0.75) < 1e-12 for r in rows[1:]), rows[1]

# generate: a plot alone leaves no capture file behind; every waveform name works.
for name in ("square", "triangle", "ramp-up", "ramp-down", "noise"):
    plot = path(f"only-{name}.svg")
    expect(
        run("generate", "--waveform", name, "--frequency", "1000", "--plot", plot),
        0,
        label=f"generate {name}",
    )
    assert len(svg_polylines(plot)) == 1, name
leftovers = [n for n in os.listdir(work) if n.endswith(".capture.wav")]
assert not leftovers, leftovers


# generate: the plot shows a few periods (4, or --plot-periods), and its title says what
# was generated.
def svg_texts(svg_path):
    with open(svg_path, encoding="utf-8") as f:
        return re.findall(r"<text[^>]*>([^<]*)</text>", f.read())


plot_cases = [
    (["--waveform", "square", "--frequency", "5000"], "square 5 kHz, 1 Vpp, 1 MS/s", "800"),
    (["--waveform", "square", "--frequency", "5000", "--plot-periods", "2"], "square 5 kHz", "400"),
    (["--waveform", "dc", "--offset", "0.75"], "dc 750 mV, 1 MS/s", None),
    (["--waveform", "noise", "--amplitude", "2"], "noise 2 Vpp, 1 MS/s", None),
    (
        ["--frequency", "1000", "--offset", "0.5", "--plot-periods", "3"],
        "sine 1 kHz, 1 Vpp, offset 500 mV",
        "3",
    ),
]
for args, title, last_tick in plot_cases:
    plot = path("window.svg")
    expect(run("generate", *args, "--plot", plot), 0, label="generate plot " + " ".join(args))
    texts = svg_texts(plot)
    if not texts or not texts[0].startswith(title):
        failures.append(f"plot {args}: title {texts[:1]}, wanted {title!r}...")
    axis = texts.index("time (us)") if "time (us)" in texts else texts.index("time (ms)")
    if last_tick is not None and texts[axis - 1] != last_tick:
        failures.append(f"plot {args}: time axis ends at {texts[axis - 1]}, wanted {last_tick}")

# generate: a frequency above the capture's half rate is generated with a warning.
expect(
    run("generate", "--frequency", "600e3", "--capture", path("alias.wav")),
    0,
    err=["warning: 0x3FFA6002", "500000 Hz"],
    label="generate aliasing",
)

# generate: errors.
generate_errors = [
    (["--waveform", "sawtooth"], 2, "unknown waveform 'sawtooth'"),
    (["--frequency", "1k"], 2, "--frequency: '1k' is not a number"),
    (["--amplitude", ""], 2, "--amplitude: '' is not a number"),
    (["--length", "0"], 2, "--length: '0' is not a positive whole number"),
    (["--length", "12.5"], 2, "--length: '12.5' is not a positive whole number"),
    (["--sample-rate"], 2, "option '--sample-rate' needs a value"),
    (["--colour", "red"], 2, "unknown option '--colour'"),
    (["--plot", path("x.png")], 2, "must end in .svg"),
    (["--plot-periods", "0", "--plot", path("p.svg")], 2, "--plot-periods: '0'"),
    (
        ["--waveform", "square", "--frequency", "20e6"],
        1,
        [
            "0xBFFA0010",
            "TOVAR_VAL_WFM_SQUARE",
            "Minimum Value: 0.001 Hz\nMaximum Value: 10750000 Hz",
        ],
    ),
    (["--capture", path("a;b.wav")], 2, "must not contain ';' or ','"),
    (
        ["--resource", "NoSuchDevice"],
        1,
        ["cannot open 'NoSuchDevice'", "0xBFFA0060", "NoSuchDevice"],
    ),
    (["--amplitude", "40"], 1, ["0xBFFA0010", "TOVAR_ATTR_FUNC_AMPLITUDE"]),
    (["--channel", "7"], 1, "generate: standard waveform: 0xBFFA0020"),
    (["--capture", path("no-such-dir/x.wav")], 1, "tovar generate:"),
    (["--capture", path("x.txt")], 1, "tovar generate:"),
    (["--length", "1e999"], 2, "--length: '1e999' is not a positive whole number"),
    (
        ["--options", "DriverSetup=CaptureLength:10", "--length", "5", "--capture", path("c.wav")],
        2,
        "--length and the DriverSetup entry CaptureLength in --options",
    ),
    (
        [
            "--options",
            "Simulate=1, DriverSetup=Capture:" + path("c.wav"),
            "--capture",
            path("d.wav"),
        ],
        2,
        "--capture and the DriverSetup entry Capture in --options",
    ),
]
for args, code, needles in generate_errors:
    expect(run("generate", *args), code, err=needles, label="generate " + " ".join(args))

# generate: a capture file that cannot be created is named with its status and reason.
out, err = expect(
    run("generate", "--capture", path("no-such-dir/x.wav")),
    1,
    err=["0xBFFA0002: Cannot open file.", "no-such-dir/x.wav"],
    label="capture fails",
)
if "Unknown status" in err:
    failures.append(f"a failed capture open is an unknown status: {err}")

# generate: DriverSetup entries of --options combine with the capture the tool adds;
# whole numbers in exponent form.
for args, frames_wanted in (
    (["--options", "DriverSetup=CaptureLength:10", "--capture", path("set-length.wav")], 10),
    (
        [
            "--options",
            "Simulate=1, driversetup=Model:7302; captureLength : 12",
            "--capture",
            path("set-length.wav"),
        ],
        12,
    ),
    (["--length", "1e3", "--capture", path("set-length.wav")], 1000),
    (["--length", "2.5e1", "--capture", path("set-length.wav")], 25),
):
    expect(run("generate", *args), 0, label="generate " + " ".join(args))
    frames = read_wav(path("set-length.wav"))[4]
    if len(frames) != frames_wanted:
        failures.append(f"generate {args}: {len(frames)} frames, wanted {frames_wanted}")
own_capture = path("own-capture.csv")
expect(
    run(
        "generate",
        "--options",
        "DriverSetup=Capture:" + own_capture,
        "--length",
        "8",
        "--plot",
        path("own-capture.svg"),
    ),
    0,
    label="DriverSetup capture with --plot",
)
with open(own_capture, newline="") as f:
    assert len(list(csv.reader(f))) == 9, own_capture
assert len(svg_polylines(path("own-capture.svg"))) == 1

# generate: a store device that is not simulated, on a machine without hardware.
store = path("hardware-sysconfig.ini")
with open(store, "w") as f:
    f.write("[component taskio]\n[device Real1]\ncomponent = taskio\nproduct_id = 0x9A11\n")
expect(
    run("generate", "--resource", "Real1", env={"TOVAR_SYSCONFIG": store}),
    1,
    err=["cannot open 'Real1'", "0xBFFF0011", "Simulate=1"],
    label="generate hardware",
)

# error: languages and code forms.
english = "0xBFFA0010 -1074135024: Invalid value for parameter or property."
expect(run("error", "0xBFFA0010"), 0, out=english)
expect(run("error", "-1074135024", "--lang", "en"), 0, out=english)
for lang, text in (
    ("fr", "Valeur non valide"),
    ("de", "Ungültiger Wert"),
    ("jp", "無効です"),
    ("ko", "Invalid value"),
    ("ch", "Invalid value"),
    ("FR", "Valeur non valide"),
    ("Jp", "無効です"),
):
    expect(run("error", "0xBFFA0010", "--lang", lang), 0, out=text, label=f"error --lang {lang}")
# Several codes at once; the statuses users meet on opening and waiting.
expect(
    run("error", "0xBFFA0010", "0xBFFF0011", "0xBFFA1003", "-52005", "0"),
    0,
    out=[
        english,
        "0xBFFF0011 -1073807343: No instrument was found",
        "Simulate=1",
        "0xBFFA1003 -1074130941: The operation did not complete within the maximum time.",
        "-52005: A library of the driver stack",
        "0x00000000 0: Success.",
    ],
    label="error several codes",
)
out, _ = expect(
    run("error", "0xBFFA0010", "0x12345"),
    1,
    out=english,
    err="0x00012345 74565: no description",
    label="error unknown code",
)
if "0x00012345" in out:
    failures.append(f"an unknown code is printed as if described: {out}")
for args, code, needle in (
    (["zz"], 2, "'zz' is not a status code"),
    (["0x1234567890"], 2, "is not a status code"),
    (["1e3"], 2, "'1e3' is not a status code"),
    ([], 2, "missing CODE"),
    (["1", "--lang", "xx"], 2, "unknown language 'xx'"),
):
    expect(run("error", *args), code, err=needle, label="error " + " ".join(args))

# devices: the shipped store; a malformed and a missing store.
expect(
    run("devices"),
    0,
    out=[
        "Dev1",
        "component:  taskio",
        "product id: 0x9A11",
        "model:      7302",
        "simulated:  yes",
        "sessions:   none",
        "Installed components:",
        "tovar7314",
    ],
)
broken = path("broken-sysconfig.ini")
with open(broken, "w") as f:
    f.write("[device Dev9]\nproduct_id = 12ab\n")
expect(run("devices", env={"TOVAR_SYSCONFIG": broken}), 1, err=f"{broken}:2:")
expect(run("devices", env={"TOVAR_SYSCONFIG": path("absent.ini")}), 1, err="tovar devices:")
expect(run("devices", "extra"), 2, err="unexpected argument 'extra'")
expect(run("devices", "--json", env={"TOVAR_SYSCONFIG": broken}), 1, err=f"{broken}:2:")

# devices --json: the same store, machine-readable.
out, _ = expect(run("devices", "--json"), 0, label="devices --json")
try:
    listing = json.loads(out)
    dev1 = next(d for d in listing["devices"] if d["name"] == "Dev1")
    wanted = {"component": "taskio", "productId": 0x9A11, "model": "7302", "simulated": True}
    if {k: dev1.get(k) for k in wanted} != wanted or dev1["sessions"] != []:
        failures.append(f"devices --json: Dev1 is {dev1}")
    if "tovar7314" not in [c["name"] for c in listing["components"]]:
        failures.append(f"devices --json: components {listing['components']}")
except (ValueError, KeyError, StopIteration) as exc:
    failures.append(f"devices --json: {exc!r} in {out!r}")


def attributes_json(*args):
    out, _ = expect(
        run("attributes", "--json", *args), 0, label="attributes --json " + " ".join(args)
    )
    try:
        return json.loads(out)
    except ValueError as exc:
        failures.append(f"attributes --json {args}: {exc}: {out!r}")
        return {"attributes": []}


# attributes: the table of a model; ranges resolved per model.
out, _ = expect(
    run("attributes", "--model", "7302"),
    0,
    out=["Model 7302 (", "NAME", "RANGE", "FUNC_WAVEFORM", "OSP_IQ_RATE"],
    label="attributes --model 7302",
)
rows = {line.split()[0]: line.split() for line in out.splitlines()[3:] if line.strip()}
if rows.get("FUNC_AMPLITUDE", [])[1:] != [
    "1250102",
    "ViReal64",
    "read-write",
    "Vpp",
    "0.00564",
    "to",
    "12",
]:
    failures.append(f"attributes --model 7302: FUNC_AMPLITUDE row {rows.get('FUNC_AMPLITUDE')}")
for model, attribute, bounds in (
    ("7305", "osp_iq_rate", (10000, 1e8)),  # name in any case, without the prefix
    ("PXI-7307", "TOVAR_ATTR_ARB_GAIN", (-0.5, 0.5)),
    ("7314 (1ch)", "FUNC_DC_OFFSET", (-1, 1)),
    ("7309", "func_frequency", (0.001, 10e6)),
):
    doc = attributes_json("--model", model, attribute)
    got = [(a["name"], a["range"]) for a in doc["attributes"]]
    name = "TOVAR_ATTR_" + attribute.upper().replace("TOVAR_ATTR_", "")
    if got != [(name, {"min": bounds[0], "max": bounds[1]})]:
        failures.append(f"attributes --model {model} {attribute}: {got}")

# attributes: details of named attributes, values read from a (simulated) resource.
expect(
    run("attributes", "--resource", "Dev1", "--channel", "1", "func_waveform", "cache"),
    0,
    out=[
        "Model 7302 (",
        "Dev1, channel 1",
        "TOVAR_ATTR_FUNC_WAVEFORM (1250101)",
        "ViInt32, read-write, per channel",
        "value:    1 (WFM_SINE)",
        "TOVAR_VAL_WFM_SQUARE: A square wave",
        "TOVAR_ATTR_CACHE (1050004)",
        "value:    true",
    ],
    label="attributes --resource Dev1",
)
doc = attributes_json(
    "--resource",
    "SimR",
    "--options",
    "Simulate=1, DriverSetup=Model:7309",
    "ARB_SEQUENCE_HANDLE",
    "FUNC_FREQUENCY",
)
got = [(a["name"], a["value"], a.get("error", "")[:10]) for a in doc["attributes"]]
if doc.get("model") != "7309" or got != [
    ("TOVAR_ATTR_ARB_SEQUENCE_HANDLE", None, "0xBFFA0012"),
    ("TOVAR_ATTR_FUNC_FREQUENCY", 1000.0, ""),
]:
    failures.append(f"attributes --resource SimR (7309): {doc.get('model')} {got}")

# attributes: errors.
for args, code, needles in (
    (
        ["FUNC_AMPLTUDE"],
        2,
        ["unknown attribute 'FUNC_AMPLTUDE'", "closest known: TOVAR_ATTR_FUNC_AMPLITUDE"],
    ),
    (["--model", "7399"], 2, ["unknown model '7399'", "closest known: 7309"]),
    (["--model", "7302", "--resource", "Dev1"], 2, "exclude each other"),
    (["--channel", "0"], 2, "--channel applies to the values read with --resource"),
    (["--resource", "Dev1", "--channel", "7"], 1, "Dev1 has no channel '7'; its channels: 0, 1"),
    (["--resource", "NoSuchDevice"], 1, ["cannot open 'NoSuchDevice'", "0xBFFA0060"]),
    (["--model"], 2, "option '--model' needs a value"),
    (["--colour", "red"], 2, "unknown option '--colour'"),
):
    expect(run("attributes", *args), code, err=needles, label="attributes " + " ".join(args))

# script check: scripts with their waveforms and triggers, a syntax error, a missing
# file, bad usage.
script = path("ok.script")
with open(script, "w") as f:
    f.write(
        "script main\n  wait until scriptTrigger1\n  generate wfmA\n  generate wfmB\n"
        "end script\nscript other\n  generate wfmC\nend script\n"
    )
expect(
    run("script", "check", script),
    0,
    out="script main\n  waveforms: wfmA wfmB\n  triggers:  ScriptTrigger1\n"
    "script other\n  waveforms: wfmC\n  triggers:  (none)\n",
    label="script check",
)
broken_script = path("broken.script")
with open(broken_script, "w") as f:
    f.write("script main\n  generat wfmA\nend script\n")
expect(
    run("script", "check", broken_script),
    1,
    err=f"{broken_script}:2:3: ",
    label="script syntax error",
)
expect(
    run("script", "check", path("absent.script")),
    1,
    err=f"cannot read '{path('absent.script')}': No such file or directory",
)
expect(run("script", "check", work), 1, err=f"cannot read '{work}': it is a directory")
# Root reads any file; under an emulator the permission bits are not the guest's.
if hasattr(os, "geteuid") and os.geteuid() != 0 and not os.environ.get("TOVAR_EMULATOR"):
    locked = path("locked.script")
    with open(locked, "w") as f:
        f.write("script main\n  generate w\nend script\n")
    os.chmod(locked, 0)
    expect(run("script", "check", locked), 1, err=f"cannot read '{locked}': Permission denied")
    os.chmod(locked, 0o600)
expect(run("script", "lint", "x"), 2, err="expected 'check FILE'")

# A traced run, read back with the trace viewer (the README's tracing workflow).
trace = path("generate-trace.jsonl")
if os.path.exists(trace):
    os.remove(trace)
expect(
    run("generate", "--amplitude", "40", env={"TOVAR_TRACE_FILE": trace}),
    1,
    err="0xBFFA0010",
    label="traced generate",
)
expect(
    run("trace", "show", trace, "--errors"),
    0,
    out=["Tovar_ConfigureStandardWaveform", "40", "0xBFFA0010"],
    label="trace show",
)

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("cli commands ok")
