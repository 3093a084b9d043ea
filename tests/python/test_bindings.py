"""The generated bindings against the catalogue, the public header and the source copy."""

import ast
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


class ImportDirection(unittest.TestCase):
    # Lowest first: a module imports only modules before it in this list.
    LAYERS = ["_library", "_runtime", "_api"]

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
