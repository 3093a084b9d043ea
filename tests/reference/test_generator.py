"""The reference generator: how api/reference/*.json merges into reference.json, the
per-model ranges it resolves, and the mistakes it refuses (naming the file and entry).

Run with: python3 test_generator.py <source dir>
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None


def run_gen(ref_files):
    """Runs gen.py on a reference folder holding ref_files {name: document or text};
    returns (completed process, reference.json document or None)."""
    with tempfile.TemporaryDirectory() as tmp:
        ref_dir = os.path.join(tmp, "reference")
        os.makedirs(ref_dir)
        for name, doc in ref_files.items():
            with open(os.path.join(ref_dir, name), "w", encoding="utf-8") as f:
                f.write(doc if isinstance(doc, str) else json.dumps(doc))
        out = os.path.join(tmp, "out")
        r = subprocess.run(
            [
                sys.executable,
                os.path.join(SOURCE_DIR, "tools", "codegen", "gen.py"),
                "--catalogue",
                os.path.join(SOURCE_DIR, "api", "catalogue.json"),
                "--reference-dir",
                ref_dir,
                "--out-dir",
                out,
            ],
            capture_output=True,
            text=True,
        )
        path = os.path.join(out, "share", "tovar", "reference.json")
        doc = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                doc = json.load(f)
        return r, doc


def functions(**fns):
    return {"functions": fns}


def attributes(**attrs):
    return {"attributes": attrs}


def params(doc, export):
    return {p["name"]: p for p in doc["functions"][export]["params"]}


class Merge(unittest.TestCase):
    def test_an_empty_reference_still_generates_every_function(self):
        r, doc = run_gen({})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(doc["functions"]["Tovar_close"]["description"], "")
        self.assertEqual(doc["attributes"], {})
        modules = [m["name"] for m in doc["modules"]]
        self.assertEqual(modules[-1], "Other")
        listed = [f for m in doc["modules"] for f in m["functions"]]
        self.assertEqual(sorted(listed), sorted(doc["functions"]))
        self.assertIn("SetFDRTModule", doc["modules"][-1]["functions"])

    def test_common_parameters_apply_unless_the_function_describes_its_own(self):
        common = {"params": {"channelName": {"description": "common", "values": "any"}}}
        own = functions(
            Tovar_ConfigureAmplitude={
                "description": "d",
                "params": {"channelName": {"description": "own"}},
            }
        )
        r, doc = run_gen({"common.json": common, "functions-X.json": own})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(
            params(doc, "Tovar_ConfigureAmplitude")["channelName"]["description"], "own"
        )
        self.assertNotIn("values", params(doc, "Tovar_ConfigureAmplitude")["channelName"])
        frequency = params(doc, "Tovar_ConfigureFrequency")["channelName"]
        self.assertEqual((frequency["description"], frequency["values"]), ("common", "any"))

    def test_model_field_bounds_resolve_for_every_model_with_family_defaults(self):
        attr = {"type": "ViReal64", "range": {"min": "minAmplitude", "max": 5}}
        r, doc = run_gen({"attributes.json": attributes(TOVAR_ATTR_FUNC_AMPLITUDE=attr)})
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(SOURCE_DIR, "api", "models.json"), encoding="utf-8") as f:
            models = json.load(f)
        expected = {}
        for fam in models["families"]:
            for m in fam["models"]:
                low = m.get("minAmplitude", fam["defaults"].get("minAmplitude"))
                expected[m["name"]] = {"min": low, "max": 5}
        got = doc["attributes"]["TOVAR_ATTR_FUNC_AMPLITUDE"]
        self.assertEqual(got["rangeByModel"], expected)
        self.assertEqual(got["id"], 1250102)
        self.assertEqual(len(doc["models"]), len(expected))


class Refusals(unittest.TestCase):
    CASES = [
        # (files, text the failure names)
        ({"functions-A.json": functions(Tovar_Nothing={})}, "functions-A.json: Tovar_Nothing"),
        (
            {"functions-A.json": functions(Tovar_close={"params": {"channelName": {}}})},
            "no parameter 'channelName'",
        ),
        (
            {
                "functions-A.json": functions(Tovar_close={"description": "a"}),
                "functions-B.json": functions(Tovar_close={"description": "b"}),
            },
            "Tovar_close: also described in functions-A.json",
        ),
        (
            {"functions-A.json": functions(Tovar_close={"descripton": "typo"})},
            "unknown key 'descripton'",
        ),
        (
            {"attributes.json": attributes(TOVAR_ATTR_ARB_GAIN={"range": {"max": "maxGain"}})},
            "'maxGain' is not a field of api/models.json",
        ),
        (
            {"attributes.json": attributes(TOVAR_ATTR_ARB_GAIN={"id": 1})},
            "TOVAR_ATTR_ARB_GAIN: id 1, the catalogue says 1250202",
        ),
        (
            {"common.json": {"params": {"vi": {"units": "none"}}}},
            "common.json: vi: unknown key 'units'",
        ),
        (
            {"attributes.json": attributes(TOVAR_ATTR_ARB_GAIN={"values": ["TOVAR_VAL_NOPE"]})},
            "value TOVAR_VAL_NOPE is not a constant",
        ),
        ({"functions-A.json": '{"functions": '}, "functions-A.json"),
    ]

    def test_mistakes_fail_the_generation_and_name_the_entry(self):
        for files, text in self.CASES:
            with self.subTest(text=text):
                r, doc = run_gen(files)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("reference: ", r.stderr)
                self.assertIn(text, r.stderr)
                self.assertIsNone(doc)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=1)
