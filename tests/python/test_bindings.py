"""The generated bindings against the catalogue, the public header and the source copy."""

import ast
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

import tovar
from tovar import constants

SOURCE = os.environ.get("TOVAR_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "python"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "codegen"))
import catalogue  # noqa: E402
import gen_attributes  # noqa: E402
import gen_bindings  # noqa: E402

GENERATOR = os.path.join(SOURCE, "python", "gen_bindings.py")
_DEFINE = re.compile(r"^#define\s+([A-Za-z]\w*)\s+(.+?)\s*$")
# Macros of the header that are not constants.
_NOT_CONSTANTS = {"TOVAR_EXPORT"}


def header_constants(path):
    """Every valued macro of the header (names with a leading underscore are VISA
    internals); a value that is not a number literal fails the test."""
    found = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = _DEFINE.match(line.strip())
            if not m or m.group(1) in _NOT_CONSTANTS:
                continue
            text = m.group(2).strip("()").strip()
            try:
                found[m.group(1)] = int(text, 0)
            except ValueError:
                found[m.group(1)] = float(text)
    return found


class CommittedCopy(unittest.TestCase):
    def test_source_copy_is_current(self):
        r = subprocess.run(
            [
                sys.executable,
                GENERATOR,
                "--check",
                "--out-dir",
                os.path.join(SOURCE, "python", "tovar"),
            ],
            capture_output=True,
            text=True,
        )
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_check_reports_a_stale_file_and_writing_fixes_it(self):
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(gen_bindings.main(["--out-dir", d]), 0)
            with open(os.path.join(d, "constants.py"), "a") as f:
                f.write("STALE = 1\n")
            self.assertEqual(gen_bindings.main(["--out-dir", d, "--check"]), 1)
            self.assertEqual(gen_bindings.main(["--out-dir", d]), 0)
            self.assertEqual(gen_bindings.main(["--out-dir", d, "--check"]), 0)


class Coverage(unittest.TestCase):
    def test_every_main_export_has_a_session_method(self):
        cat = catalogue.load()
        main = cat.table([f for f in cat.families if f.name == "main"][0].table)
        exports = [e.export for e in main.entries if e.export]
        self.assertEqual(len(exports), 151)
        self.assertEqual(sorted(tovar.METHODS), sorted(exports))
        for export in exports:
            with self.subTest(export=export):
                self.assertIn(export, tovar.PROTOTYPES)
                self.assertTrue(callable(getattr(tovar.Session, tovar.METHODS[export], None)))

    def test_every_header_constant_has_the_same_value(self):
        header = os.environ.get("TOVAR_HEADER")
        if not header or not os.path.isfile(header):
            self.skipTest("TOVAR_HEADER does not name the generated Tovar.h")
        macros = header_constants(header)
        self.assertGreater(len(macros), 500)
        for name, value in macros.items():
            with self.subTest(name=name):
                self.assertEqual(getattr(constants, name), value)
                self.assertIs(type(getattr(constants, name)), type(value))

    def test_prototypes_match_the_c_types(self):
        from tovar import _runtime as rt

        cases = [
            ("Tovar_ConfigureSampleRate", [rt.ViSession, rt.ViReal64]),
            (
                "Tovar_CreateWaveformI16",
                [
                    rt.ViSession,
                    rt.ctypes.c_char_p,
                    rt.ViInt32,
                    rt.ctypes.POINTER(rt.ViInt16),
                    rt.ctypes.POINTER(rt.ViInt32),
                ],
            ),
            (
                "Tovar_GetAttributeViBoolean",
                [rt.ViSession, rt.ctypes.c_char_p, rt.ViAttr, rt.ctypes.POINTER(rt.ViBoolean)],
            ),
            (
                "Tovar_WriteNamedWaveformComplexI16",
                [
                    rt.ViSession,
                    rt.ctypes.c_char_p,
                    rt.ctypes.c_char_p,
                    rt.ViInt32,
                    rt.ctypes.POINTER(rt.ComplexI16),
                ],
            ),
        ]
        for export, argtypes in cases:
            with self.subTest(export=export):
                self.assertEqual(tovar.PROTOTYPES[export], (rt.ViStatus, argtypes))


class Naming(unittest.TestCase):
    def test_snake_case(self):
        for c_name, py in [
            ("ConfigureSampleRate", "configure_sample_rate"),
            ("self_test", "self_test"),
            ("GetFIRFilterCoefficients", "get_fir_filter_coefficients"),
            ("WriteBinary16AnalogStaticValue", "write_binary16_analog_static_value"),
            (
                "ConfigureP2PEndpointFullnessStartTrigger",
                "configure_p2p_endpoint_fullness_start_trigger",
            ),
            ("GetAttributeViInt32", "get_attribute_vi_int32"),
            ("CreateWaveformFromFileHWS", "create_waveform_from_file_hws"),
            ("IDQuery", "id_query"),
        ]:
            with self.subTest(c_name=c_name):
                self.assertEqual(gen_bindings.snake(c_name), py)


class AttributeNaming(unittest.TestCase):
    RESERVED = gen_attributes.reserved_names(os.path.join(SOURCE, "api", "catalogue.json"))

    def place(self, *attrs):
        """{attribute: (scope, group, property)} of (attribute, per channel) pairs."""
        objs = [
            gen_attributes.Attr(
                n, {"id": 1, "type": "ViReal64", "access": "read-write", "perChannel": ch}
            )
            for n, ch in attrs
        ]
        placed = gen_attributes.place(objs, self.RESERVED)
        return {a.name: (a.scope,) + placed[a.name] for a in objs}

    def test_names_by_the_rule(self):
        cases = [
            (("TOVAR_ATTR_ARB_SAMPLE_RATE", False), ("session", "arb", "sample_rate")),
            (("TOVAR_ATTR_FUNC_AMPLITUDE", True), ("output", "func", "amplitude")),
            (("TOVAR_ATTR_OUTPUT_ENABLED", True), ("output", None, "enabled")),
            (("TOVAR_ATTR_OUTPUT_MODE", False), ("session", None, "output_mode")),
            (("TOVAR_ATTR_P2P_ENABLED", False), ("session", "p2p", "enabled")),
            (("TOVAR_ATTR_ARB", False), ("session", None, "arb")),  # a word alone is no group
        ]
        for attr, want in cases:
            with self.subTest(attr=attr):
                self.assertEqual(self.place(attr)[attr[0]], want)

    def test_collisions_keep_the_whole_name(self):
        got = self.place(("TOVAR_ATTR_ARB_GAIN", True), ("TOVAR_ATTR_OUTPUT_ARB_GAIN", True))
        self.assertEqual(got["TOVAR_ATTR_ARB_GAIN"], ("output", None, "arb_gain"))
        self.assertEqual(got["TOVAR_ATTR_OUTPUT_ARB_GAIN"], ("output", None, "output_arb_gain"))
        # A session method's name, with nothing else to fall back to.
        with self.assertRaises(gen_attributes.GenError):
            self.place(("TOVAR_ATTR_RESET", False))

    def test_every_header_attribute_gets_a_name_in_either_scope(self):
        names = sorted(n for n in vars(constants) if n.startswith("TOVAR_ATTR_"))
        for per_channel in (False, True):
            placed = self.place(*[(n, per_channel) for n in names])
            self.assertEqual(len(set(placed.values())), len(names))

    def test_enum_members_drop_the_shared_words(self):
        values = {
            "TOVAR_VAL_OUTPUT_FUNC": 0,
            "TOVAR_VAL_OUTPUT_ARB": 1,
            "TOVAR_VAL_50_OHMS": 50.0,
            "TOVAR_VAL_DIGITAL_EDGE": 102,
        }
        cases = [
            (["TOVAR_VAL_OUTPUT_FUNC", "TOVAR_VAL_OUTPUT_ARB"], ["FUNC", "ARB"]),
            (["TOVAR_VAL_OUTPUT_FUNC"], ["OUTPUT_FUNC"]),  # one value keeps its name
            (["TOVAR_VAL_OUTPUT_FUNC", "TOVAR_VAL_50_OHMS"], ["OUTPUT_FUNC"]),  # ints only
        ]
        for listed, members in cases:
            with self.subTest(listed=listed):
                a = gen_attributes.Attr(
                    "TOVAR_ATTR_X",
                    {"id": 1, "type": "ViInt32", "access": "read-write", "values": listed},
                )
                got = gen_attributes.enum_members(a, {}, values)
                self.assertEqual([m for m, _, _ in got], members)
        a = gen_attributes.Attr(
            "TOVAR_ATTR_X",
            {"id": 1, "type": "ViInt32", "access": "read-write", "values": ["TOVAR_VAL_NOPE"]},
        )
        with self.assertRaises(gen_attributes.GenError):
            gen_attributes.enum_members(a, {}, values)

    def test_generated_module_matches_the_reference(self):
        path = os.path.join(SOURCE, "api", "reference", "attributes.json")
        if not os.path.isfile(path):
            self.assertFalse(tovar.REFERENCE_FOUND)
            self.skipTest("api/reference/attributes.json is absent: no attribute properties")
        with open(path, encoding="utf-8") as f:
            reference = json.load(f)["attributes"]
        self.assertTrue(tovar.REFERENCE_FOUND)
        self.assertEqual(set(tovar.ATTRIBUTES), set(reference))
        for name, (scope, group, prop) in tovar.ATTRIBUTES.items():
            with self.subTest(name=name):
                cls = tovar.SessionAttributes if scope == "session" else tovar.OutputAttributes
                holder = getattr(cls, group).part_class if group else cls
                info = getattr(holder, prop).info
                self.assertEqual(
                    (info.id, info.type), (reference[name]["id"], reference[name]["type"])
                )
                self.assertIn(
                    " ".join(reference[name]["description"].split()),
                    " ".join(getattr(holder, prop).__doc__.split()),
                )


class ErrorKinds(unittest.TestCase):
    def test_codes_by_the_engine_header_names(self):
        header = os.environ.get("TOVAR_HEADER")
        engine = os.path.join(os.path.dirname(header or ""), "zuivi.h")
        if not os.path.isfile(engine):
            self.skipTest("TOVAR_HEADER does not name the generated Tovar.h beside zuivi.h")
        codes = {}
        with open(engine, encoding="utf-8") as f:
            for m in re.finditer(r"#define\s+(\w+)\s+\(\(ViStatus\)\s*(0x[0-9A-Fa-f]+)", f.read()):
                v = int(m.group(2), 16)
                codes[m.group(1)] = v - (1 << 32) if v & 0x80000000 else v
        kinds = {
            tovar.InvalidValueError: [
                "IVI_ERROR_INVALID_VALUE",
                "IVI_ERROR_BAD_OPTION_VALUE",
                "IVI_ERROR_NULL_POINTER",
                "IVI_ERROR_PARAMETER1",
            ],
            tovar.UnknownChannelError: [
                "IVI_ERROR_UNKNOWN_CHANNEL_NAME",
                "IVI_ERROR_CHANNEL_NAME_REQUIRED",
                "IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED",
                "ZUIVI_ERROR_UNKNOWN_REPCAP",
            ],
            tovar.NotSupportedError: [
                "IVI_ERROR_FUNCTION_NOT_SUPPORTED",
                "IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED",
                "ZUIVI_ERROR_NOT_AVAILABLE",
            ],
            tovar.AttributeAccessError: [
                "IVI_ERROR_INVALID_ATTRIBUTE",
                "IVI_ERROR_ATTR_NOT_WRITABLE",
                "IVI_ERROR_ATTR_NOT_READABLE",
                "IVI_ERROR_TYPES_DO_NOT_MATCH",
            ],
            tovar.InvalidSessionError: ["IVI_ERROR_INVALID_SESSION_HANDLE"],
            tovar.InstrumentStateError: ["ZUIVI_ERROR_NOT_LOCKED"],
            tovar.OutOfResourcesError: ["IVI_ERROR_OUT_OF_MEMORY"],
            tovar.Error: ["IVI_ERROR_CANNOT_RECOVER", "ZUIVI_ERROR_CONFIG_FILE"],
        }
        for cls, names in kinds.items():
            for name in names:
                with self.subTest(name=name):
                    self.assertIs(tovar.error_class(codes[name]), cls)
        for name, cls in [
            ("TOVAR_ERROR_INVALID_WAVEFORM", tovar.InvalidValueError),
            ("TOVAR_ERROR_WFM_IN_USE", tovar.InstrumentStateError),
            ("TOVAR_ERROR_NO_SEQS_AVAILABLE", tovar.OutOfResourcesError),
            ("TOVAR_ERROR_DAQ_CONFIGURE", tovar.Error),
        ]:
            with self.subTest(name=name):
                self.assertIs(tovar.error_class(getattr(constants, name)), cls)
        self.assertTrue(issubclass(tovar.UnknownChannelError, tovar.InvalidValueError))


class ImportDirection(unittest.TestCase):
    # Lowest first: a module imports only modules before it in this list.
    LAYERS = ["constants", "_library", "_errors", "_runtime", "_api", "_properties", "_capture"]

    def test_package_modules_import_only_lower_ones(self):
        pkg = os.path.dirname(tovar.__file__)
        for i, module in enumerate(self.LAYERS):
            with open(os.path.join(pkg, module + ".py"), encoding="utf-8") as f:
                tree = ast.parse(f.read())
            imported = set()
            for node in ast.walk(tree):  # function bodies too: no lazy import closes a circle
                if isinstance(node, ast.ImportFrom) and node.level > 0:
                    imported.update([node.module] if node.module else [a.name for a in node.names])
            with self.subTest(module=module):
                self.assertLessEqual(imported, set(self.LAYERS[:i]))


class LibrarySearch(unittest.TestCase):
    """Each case runs in a fresh interpreter: the library is loaded once per process."""

    def run_python(self, code, **env):
        e = dict(os.environ)
        e.pop("TOVAR_LIBRARY", None)
        e.update(env)
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)], env=e, capture_output=True, text=True
        )

    def test_missing_library_is_an_import_error_naming_the_variable(self):
        r = self.run_python(
            """
            import tovar
            print(tovar.constants.TOVAR_VAL_WFM_SINE)  # constants need no library
            try:
                tovar.Session("Dev1", options="Simulate=1")
            except ImportError as e:
                assert isinstance(e, tovar.LibraryNotFoundError)
                print("ImportError:", e)
            """,
            TOVAR_LIBRARY="/nonexistent/libTovar_64.so",
        )
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("1\nImportError:", r.stdout)
        self.assertIn("TOVAR_LIBRARY=/nonexistent/libTovar_64.so", r.stdout)

    def test_library_next_to_the_package_comes_first(self):
        with tempfile.TemporaryDirectory() as d:
            pkg = os.path.join(d, "tovar")
            os.mkdir(pkg)
            for name in os.listdir(os.path.dirname(tovar.__file__)):
                if name.endswith(".py"):
                    with open(os.path.join(os.path.dirname(tovar.__file__), name)) as src, open(
                        os.path.join(pkg, name), "w"
                    ) as dst:
                        dst.write(src.read())
            # Not a shared library: loading it must fail, and the variable is not consulted.
            with open(os.path.join(pkg, tovar.LIBRARY_NAME), "w") as f:
                f.write("not a library")
            r = self.run_python(
                """
                import tovar
                try:
                    tovar.library()
                except tovar.LibraryNotFoundError as e:
                    print(e)
                """,
                PYTHONPATH=d,
                TOVAR_LIBRARY="/elsewhere/libTovar_64.so",
            )
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(os.path.join(pkg, tovar.LIBRARY_NAME), r.stdout)
        self.assertNotIn("/elsewhere", r.stdout)


class Packaging(unittest.TestCase):
    @staticmethod
    def installer():
        """An interpreter with pip, setuptools and wheel (the Debian one has them)."""
        for exe in (sys.executable, "/usr/bin/python3"):
            if (
                os.path.exists(exe)
                and subprocess.run(
                    [exe, "-c", "import setuptools, wheel, pip"], capture_output=True
                ).returncode
                == 0
            ):
                return exe
        return None

    def test_pip_install_works_offline(self):
        exe = self.installer()
        if exe is None:
            self.skipTest("no interpreter with pip, setuptools and wheel")
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "src")
            # A copy: an in-place build would write build/ into the source tree.
            shutil.copytree(
                os.path.join(SOURCE, "python"),
                src,
                ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"),
            )
            target = os.path.join(d, "site")
            r = subprocess.run(
                [
                    exe,
                    "-m",
                    "pip",
                    "install",
                    "--no-build-isolation",
                    "--no-index",
                    "--no-deps",
                    "--target",
                    target,
                    src,
                ],
                capture_output=True,
                text=True,
            )
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            env = dict(os.environ, PYTHONPATH=target)
            r = subprocess.run(
                [
                    exe,
                    "-c",
                    "import tovar; print(tovar.__file__, "
                    "tovar.constants.TOVAR_VAL_WFM_SINE, len(tovar.METHODS))",
                ],
                env=env,
                capture_output=True,
                text=True,
                cwd=d,
            )
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout.split()[1:], ["1", "151"])
            self.assertTrue(r.stdout.startswith(target), r.stdout)


if __name__ == "__main__":
    unittest.main()
