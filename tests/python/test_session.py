"""Sessions on the simulated instrument through the driver library."""

import csv
import os
import tempfile
import unittest
import warnings

import tovar
from tovar import constants as c

try:
    import numpy
except ImportError:
    numpy = None

SIM = "Simulate=1, DriverSetup=Model:7302"
IVI_ERROR_INVALID_VALUE = -1074135024  # 0xBFFA0010
IVI_ERROR_UNKNOWN_CHANNEL_NAME = -1074135008  # 0xBFFA0020
IVI_ERROR_FUNCTION_NOT_SUPPORTED = -1074135023  # 0xBFFA0011


def read_capture(path):
    """Channel 0 of a CSV capture."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return [float(r[1]) for r in rows[1:]]


class Lifecycle(unittest.TestCase):
    def test_context_manager_closes_and_a_closed_session_refuses_calls(self):
        with tovar.Session("Dev1", options=SIM) as s:
            self.assertNotEqual(s.handle, 0)
            self.assertEqual(s.get_hardware_state(), 0)
        self.assertEqual(s.handle, 0)
        with self.assertRaises(ValueError):
            s.get_hardware_state()
        s.close()  # closing again does nothing

    def test_open_functions_are_class_methods(self):
        s = tovar.Session.init_with_options(
            "Dev1", False, True, "Simulate=1, DriverSetup=Model:7305"
        )
        with s:
            self.assertIsInstance(s, tovar.Session)
            self.assertEqual(s.get_string(c.TOVAR_ATTR_INSTRUMENT_MODEL), "7305")
        with self.assertRaises(tovar.Error) as cm:
            tovar.Session.initialize_with_channels("Dev1", "0,7", False, SIM)
        self.assertLess(cm.exception.code, 0)


class Values(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = tovar.Session("Dev1", options=SIM, reset=True)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_outputs_have_python_types(self):
        s = self.s
        self.assertEqual(s.query_arb_wfm_capabilities(), (8192, 4, 16, 32 * 1024 * 1024))
        done = s.is_done()
        self.assertIs(done, True)
        driver, instrument = s.revision_query()
        self.assertIsInstance(driver, str)
        self.assertIn("7302", instrument)
        self.assertEqual(s.error_query(), (0, "No error."))
        self.assertEqual([s.get_channel_name(i) for i in (1, 2)], ["0", "1"])

    def test_typed_attribute_helpers_round_trip(self):
        s = self.s
        s.configure_output_mode(c.TOVAR_VAL_OUTPUT_FUNC)
        s.set_real64(c.TOVAR_ATTR_FUNC_AMPLITUDE, 3.5, channel="0")
        self.assertEqual(s.get_real64(c.TOVAR_ATTR_FUNC_AMPLITUDE, "0"), 3.5)
        for value in (False, True):
            s.set_boolean(c.TOVAR_ATTR_OUTPUT_ENABLED, value, "1")
            self.assertIs(s.get_boolean(c.TOVAR_ATTR_OUTPUT_ENABLED, "1"), value)
        self.assertEqual(s.get_int32(c.TOVAR_ATTR_OUTPUT_MODE), c.TOVAR_VAL_OUTPUT_FUNC)
        self.assertEqual(s.get_string(c.TOVAR_ATTR_SPECIFIC_DRIVER_PREFIX), "Tovar")

    def test_array_lengths_are_derived_and_checked(self):
        s = self.s
        with self.assertRaises(ValueError):
            s.create_arb_sequence([1, 2], [1])
        h = s.create_waveform_f64("0", [0.0] * 64)
        try:
            markers, seq = s.create_advanced_arb_sequence([h, h], [1, 2], [0, 0], [13, 30])
            self.assertEqual(list(markers), [8, 24])  # a NumPy array when NumPy is installed
            s.clear_arb_sequence(seq)
        finally:
            s.clear_arb_waveform(h)

    def test_strings_and_none(self):
        with self.assertRaises(TypeError):
            self.s.configure_amplitude(0, 1.0)
        with self.assertRaises(tovar.Error):
            self.s.configure_amplitude(None, 1.0)


class WaveformData(unittest.TestCase):
    """Samples reach the instrument: the captured output is gain * sample + offset. Model 7305
    takes complex (I/Q) data too; its output peaks at 1 V."""

    GAIN, OFFSET, N = 0.5, 0.25, 16

    def capture(self, create):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "out.csv")
            opts = "Simulate=1, DriverSetup=Model:7305;Capture:%s;CaptureLength:%d" % (
                path,
                2 * self.N,
            )
            with tovar.Session("Dev1", options=opts) as s:
                s.configure_output_mode(c.TOVAR_VAL_OUTPUT_ARB)
                h = create(s)
                s.configure_arb_waveform("0", h, self.GAIN, self.OFFSET)
                s.configure_output_enabled("0", True)
                s.initiate_generation()
                s.abort_generation()
            return read_capture(path)

    def expect(self, captured, normalised):
        want = [self.GAIN * v + self.OFFSET for v in normalised] * 2
        self.assertEqual(len(captured), len(want))
        for got, exp in zip(captured, want):
            self.assertAlmostEqual(got, exp, places=9)

    def test_sequences_of_each_element_type(self):
        ramp = [(i - 8) / 8.0 for i in range(self.N)]
        i16 = [int(v * 32767) for v in ramp]
        cases = [
            ("f64", lambda s: s.create_waveform_f64("0", ramp), ramp),
            ("f64 tuple", lambda s: s.create_waveform_f64("0", tuple(ramp)), ramp),
            ("i16", lambda s: s.create_waveform_i16("0", i16), [v / 32767 for v in i16]),
            (
                "complex",
                lambda s: s.create_waveform_complex_f64("0", [complex(v, -v) for v in ramp]),
                ramp,
            ),
            (
                "complex pairs",
                lambda s: s.create_waveform_complex_f64("0", [(v, 0.25) for v in ramp]),
                ramp,
            ),
        ]
        for name, create, normalised in cases:
            with self.subTest(name):
                self.expect(self.capture(create), normalised)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_arrays(self):
        ramp = numpy.linspace(-1.0, 1.0, self.N)
        strided = numpy.repeat(ramp, 2)[::2]  # not contiguous: copied, same values
        cases = [
            ("f64", lambda s: s.create_waveform_f64("0", ramp), ramp),
            ("f64 strided", lambda s: s.create_waveform_f64("0", strided), ramp),
            (
                "f32",
                lambda s: s.create_waveform_f64("0", ramp.astype(numpy.float32)),
                ramp.astype(numpy.float32),
            ),
            (
                "i16",
                lambda s: s.create_waveform_i16("0", (ramp * 32767).astype(numpy.int16)),
                (ramp * 32767).astype(numpy.int16) / 32767,
            ),
            ("complex", lambda s: s.create_waveform_complex_f64("0", ramp + 0.5j), ramp),
        ]
        for name, create, normalised in cases:
            with self.subTest(name):
                self.expect(self.capture(create), list(normalised))
        with tovar.Session("Dev1", options=SIM) as s:
            with self.assertRaises(TypeError):
                s.create_waveform_i16("0", ramp)  # floats are not silently truncated
            with self.assertRaises(ValueError):
                s.create_waveform_f64("0", numpy.zeros((4, 4)))


class Errors(unittest.TestCase):
    def test_failure_raises_error_with_code_and_description(self):
        with tovar.Session("Dev1", options=SIM) as s:
            with self.assertRaises(tovar.Error) as cm:
                s.configure_amplitude("0", 100.0)
            e = cm.exception
            self.assertEqual(e.code, IVI_ERROR_INVALID_VALUE)
            self.assertEqual(e.function, "Tovar_ConfigureAmplitude")
            self.assertIn("TOVAR_ATTR_FUNC_AMPLITUDE", e.description)
            self.assertIn("0xBFFA0010", str(e))
            # The description was read with Tovar_GetError, which clears it.
            self.assertEqual(s.get_error(), (0, ""))
            # A failure nobody has read yet: get_error sizes its buffer to the whole text.
            raw = tovar._library.function("Tovar_ConfigureAmplitude")
            self.assertEqual(raw(s.handle, b"0", 100.0), IVI_ERROR_INVALID_VALUE)
            self.assertEqual(s.get_error(), (IVI_ERROR_INVALID_VALUE, e.description))
            self.assertEqual(s.get_error(), (0, ""))
            # Back-end failures and failures the driver raises itself.
            for call, code in [
                (lambda: s.configure_frequency("9", 1e3), IVI_ERROR_UNKNOWN_CHANNEL_NAME),
                (
                    lambda: s.write_script("0", "script a\nend script"),
                    IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                ),
            ]:
                with self.assertRaises(tovar.Error) as cm:
                    call()
                self.assertEqual(cm.exception.code, code)
                self.assertTrue(cm.exception.description)

    def test_failed_open_is_described_in_the_session_language(self):
        cases = [
            ("", "The resource name does not identify an instrument."),
            ("DriverSetup=Language:fr", "Le nom de ressource n'identifie aucun instrument."),
            ("DriverSetup=Language:de", "Der Ressourcenname bezeichnet kein Gerät."),
        ]
        for options, text in cases:
            with self.subTest(options=options):
                with self.assertRaises(tovar.Error) as cm:
                    tovar.Session("NoSuchDevice", options=options)
                self.assertTrue(cm.exception.description.startswith(text), cm.exception.description)
                self.assertIn("NoSuchDevice", cm.exception.description)

    def test_describe_status_without_a_session(self):
        self.assertEqual(
            tovar.describe_status(c.TOVAR_ERROR_WFM_IN_USE),
            "The waveform is in use by a sequence or by the current generation.",
        )

    def test_warning_status_goes_to_the_warnings_module(self):
        with tovar.Session("Dev1", options=SIM) as s:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                self.assertEqual(s._check("Tovar_X", 0x3FFA0001, s.handle), 0x3FFA0001)
        self.assertEqual(len(caught), 1)
        w = caught[0].message
        self.assertIsInstance(w, tovar.TovarWarning)
        self.assertEqual((w.code, w.function), (0x3FFA0001, "Tovar_X"))


if __name__ == "__main__":
    unittest.main()
