"""Attribute properties, enumerations, error kinds, languages and NumPy arrays on the
simulated instrument. The properties come from a module generated from
attributes_fixture.json, so they are tested whether or not the full reference exists."""

import importlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import tovar

try:
    import numpy
except ImportError:
    numpy = None

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TOVAR_SOURCE_DIR") or os.path.join(HERE, "..", "..")
SIM = "Simulate=1, DriverSetup=Model:7302"


def fixture_module():
    """The module gen_attributes.py writes for the fixture, imported."""
    d = tempfile.mkdtemp(prefix="tovar-attrs-")
    out = os.path.join(d, "fixture_attributes.py")
    subprocess.run(
        [
            sys.executable,
            os.path.join(SOURCE, "python", "gen_attributes.py"),
            "--attributes",
            os.path.join(HERE, "attributes_fixture.json"),
            "--catalogue",
            os.path.join(SOURCE, "api", "catalogue.json"),
            "--out",
            out,
        ],
        check=True,
    )
    sys.path.insert(0, d)
    try:
        return importlib.import_module("fixture_attributes")
    finally:
        sys.path.remove(d)


F = fixture_module()


class Session(F.SessionAttributes, tovar.Session):
    _output_class = F.OutputAttributes


class Properties(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session("Dev1", options=SIM, reset=True)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_read_write_through_the_driver(self):
        s, out = self.s, self.s.outputs["1"]
        s.output_mode = F.OutputMode.FUNC
        out.func.frequency = 1e3
        out.func.amplitude = 3  # an int is a real number too
        out.enabled = True
        s.arb.sample_rate = 50e6
        # Each value reached its attribute on its channel, read back by id.
        self.assertEqual(s.get_real64(tovar.constants.TOVAR_ATTR_FUNC_FREQUENCY, "1"), 1e3)
        self.assertEqual(s.get_real64(tovar.constants.TOVAR_ATTR_FUNC_AMPLITUDE, "1"), 3.0)
        self.assertIs(s.get_boolean(tovar.constants.TOVAR_ATTR_OUTPUT_ENABLED, "0"), False)
        self.assertEqual(
            (out.func.frequency, out.func.amplitude, out.enabled, s.arb.sample_rate),
            (1e3, 3.0, True, 50e6),
        )
        self.assertEqual(s.instrument_model, "7302")
        self.assertEqual(list(s.outputs), ["0", "1"])

    def test_enumerations(self):
        s, out = self.s, self.s.outputs["0"]
        out.func.waveform = F.FuncWaveform.SQUARE
        self.assertIs(out.func.waveform, F.FuncWaveform.SQUARE)
        out.func.waveform = 1  # a plain int is accepted and comes back as the member
        self.assertIs(out.func.waveform, F.FuncWaveform.SINE)
        s.output_mode = F.OutputMode.ARB
        self.assertIs(s.output_mode, F.OutputMode.ARB)
        self.assertEqual(F.OutputMode.ARB, tovar.constants.TOVAR_VAL_OUTPUT_ARB)
        # A value the reference does not list stays an int, not a wrong member.
        s.set_int32(
            tovar.constants.TOVAR_ATTR_FUNC_WAVEFORM, tovar.constants.TOVAR_VAL_WFM_NOISE, "0"
        )
        self.assertEqual(type(out.func.waveform), int)

    def test_wrong_types_raise_type_error_naming_property_and_type(self):
        s, out = self.s, self.s.outputs["0"]
        cases = [
            (
                lambda: setattr(out.func, "amplitude", "1.0"),
                "outputs['0'].func.amplitude",
                "ViReal64",
            ),
            (lambda: setattr(out.func, "amplitude", True), "func.amplitude", "ViReal64"),
            (lambda: setattr(out, "enabled", "yes"), "outputs['0'].enabled", "ViBoolean"),
            (lambda: setattr(s, "output_mode", 1.0), "session.output_mode", "OutputMode"),
            (lambda: setattr(s, "output_mode", F.FuncWaveform.SINE), "output_mode", "OutputMode"),
            (lambda: setattr(s.arb, "sample_rate", None), "session.arb.sample_rate", "ViReal64"),
            (lambda: s.configure_amplitude("0", "1.0"), "Tovar_ConfigureAmplitude", "ViReal64"),
        ]
        for call, name, typ in cases:
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertIn(name, str(cm.exception))
                self.assertIn(typ, str(cm.exception))
        with self.assertRaises(OverflowError):
            s.output_mode = 1 << 40  # would wrap to another value in the C call

    def test_out_of_range_raises_the_drivers_error(self):
        out = self.s.outputs["0"]
        before = out.func.amplitude
        with self.assertRaises(tovar.InvalidValueError) as cm:
            out.func.amplitude = 100.0
        e = cm.exception
        self.assertEqual(e.code, -1074135024)  # IVI_ERROR_INVALID_VALUE
        self.assertIn("TOVAR_ATTR_FUNC_AMPLITUDE", e.description)
        self.assertIn("Maximum Value", e.description)
        self.assertEqual(out.func.amplitude, before)

    def test_mistakes_in_names_and_access(self):
        s = self.s
        cases = [
            (AttributeError, lambda: setattr(s.outputs["0"].func, "frequncy", 1.0)),  # typo
            (AttributeError, lambda: setattr(s, "instrument_model", "x")),  # read-only
            (AttributeError, lambda: setattr(s, "arb", None)),
            (AttributeError, lambda: setattr(s, "sample_rate", 1e6)),  # it is s.arb.sample_rate
            (KeyError, lambda: s.outputs["7"]),
        ]
        for exc, call in cases:
            with self.subTest(exc=exc):
                self.assertRaises(exc, call)

    def test_docstrings_carry_description_unit_and_range(self):
        doc = F._OutputFunc.amplitude.__doc__
        for part in (
            "Peak-to-peak amplitude.",
            "Unit: Vpp.",
            "minAmplitude",
            "TOVAR_ATTR_FUNC_AMPLITUDE",
        ):
            self.assertIn(part, doc)
        self.assertIn("tovar.OutputMode", F.SessionAttributes.output_mode.__doc__)


@unittest.skipUnless(
    tovar.REFERENCE_FOUND, "api/reference/attributes.json is absent: no properties"
)
class ReferenceProperties(unittest.TestCase):
    """The package's own properties, generated from the full reference."""

    # Write-backs the simulator refuses, by (model, attribute): its default is outside
    # the range it enforces. An entry that starts to pass fails the test: remove it then.
    REFUSED = {}

    def models(self):
        with open(os.path.join(SOURCE, "api", "models.json"), encoding="utf-8") as f:
            return [m["name"] for fam in json.load(f)["families"] for m in fam["models"]]

    def test_every_property_reads_and_writes_back_on_every_model(self):
        """Type, channel scope and access of each property agree with the driver: a
        property reads, and a read-write one takes back what it read; an attribute a
        model lacks raises NotSupportedError."""
        for model in self.models():
            with self.subTest(model=model), warnings.catch_warnings():
                warnings.simplefilter("error", tovar.TovarWarning)
                with tovar.Session("Dev1", options="Simulate=1, DriverSetup=Model:" + model) as s:
                    outputs = [s.outputs[c] for c in s.outputs]
                    for name, (scope, group, prop) in tovar.ATTRIBUTES.items():
                        for owner in [s] if scope == "session" else outputs:
                            holder = getattr(owner, group) if group else owner
                            info = getattr(type(holder), prop).info
                            if info.access == "write-only":
                                continue
                            try:
                                value = getattr(holder, prop)
                            except tovar.NotSupportedError:
                                continue
                            if info.access != "read-write":
                                continue
                            if (model, name) in self.REFUSED:
                                with self.assertRaises(tovar.InvalidValueError):
                                    setattr(holder, prop, value)
                            else:
                                setattr(holder, prop, value)


class ErrorKinds(unittest.TestCase):
    def test_failures_raise_the_subclass_of_their_kind(self):
        with tovar.Session("Dev1", options=SIM) as s:
            cases = [
                (lambda: s.configure_frequency("9", 1e3), tovar.UnknownChannelError),
                (lambda: s.write_script("0", "script a\nend script"), tovar.NotSupportedError),
                (lambda: s.clear_arb_waveform(12345), tovar.InvalidValueError),
                (
                    lambda: s.set_real64(tovar.constants.TOVAR_ATTR_INSTRUMENT_MODEL, 1.0),
                    tovar.AttributeAccessError,
                ),
                (lambda: tovar.Session("NoSuchDevice"), tovar.ResourceNotFoundError),
            ]
            for call, cls in cases:
                with self.subTest(cls=cls.__name__):
                    with self.assertRaises(cls) as cm:
                        call()
                    self.assertIs(type(cm.exception), cls)
                    self.assertTrue(cm.exception.description)

    def test_context_manager_closes_when_the_block_raises(self):
        with self.assertRaises(tovar.InvalidValueError):
            with tovar.Session("Dev1", options=SIM) as s:
                s.configure_amplitude("0", 100.0)
        self.assertEqual(s.handle, 0)


class Language(unittest.TestCase):
    """The session's language decides the code page of its texts, wherever it was set."""

    NOT_SUPPORTED_JP = "関数またはメソッドはサポートされていません。"

    def setUp(self):
        d = tempfile.mkdtemp(prefix="tovar-ivi-")
        self.conf = os.path.join(d, "ivi.conf")
        with open(self.conf, "w") as f:
            f.write("[JapaneseGen]\nResource = Dev1\nOptions = %s;Language:jp\n" % SIM)
        self.saved = os.environ.get("TOVAR_IVI_CONFIG")
        os.environ["TOVAR_IVI_CONFIG"] = self.conf

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("TOVAR_IVI_CONFIG", None)
        else:
            os.environ["TOVAR_IVI_CONFIG"] = self.saved

    def test_language_of_a_logical_name_and_of_the_callers_options(self):
        cases = [
            ("JapaneseGen", "", "jp", self.NOT_SUPPORTED_JP),
            ("JapaneseGen", "DriverSetup=Language:de", "de", "Funktion oder Methode wird nicht"),
            ("Dev1", SIM + ";Language:fr", "fr", "Fonction ou méthode non prise en charge."),
            ("Dev1", SIM, "en", "Function or method not supported."),
        ]
        for resource, options, language, text in cases:
            with self.subTest(resource=resource, options=options):
                with tovar.Session(resource, options=options) as s:
                    self.assertEqual(s.language, language)
                    with self.assertRaises(tovar.NotSupportedError) as cm:
                        s.write_script("0", "script a\nend script")
                    self.assertTrue(
                        cm.exception.description.startswith(text), cm.exception.description
                    )
                    # Reading the language left no error behind.
                    self.assertEqual(s.get_error(), (0, ""))


@unittest.skipIf(numpy is None, "NumPy is not installed")
class NumpyArrays(unittest.TestCase):
    def test_waveform_in_capture_out(self):
        n, gain, offset = 64, 1.5, 0.25
        ramp = numpy.linspace(-1.0, 1.0, n)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "out.csv")
            opts = "%s;Capture:%s;CaptureLength:%d" % (SIM, path, n)
            with tovar.Session("Dev1", options=opts) as s:
                s.configure_output_mode(tovar.constants.TOVAR_VAL_OUTPUT_ARB)
                h = s.create_waveform_f64("0", ramp)
                s.configure_arb_waveform("0", h, gain, offset)
                s.configure_output_enabled("0", True)
                s.initiate_generation()
                s.abort_generation()
                markers, seq = s.create_advanced_arb_sequence([h, h], [1, 2], [0, 0], [13, 30])
            cap = tovar.read_capture(path)
        self.assertIsInstance(markers, numpy.ndarray)
        self.assertEqual(markers.tolist(), [8, 24])
        self.assertIsInstance(cap.channels["0"], numpy.ndarray)
        self.assertEqual(cap.time.shape, (n,))
        numpy.testing.assert_allclose(cap.channels["0"], gain * ramp + offset, atol=1e-9)


if __name__ == "__main__":
    unittest.main()
