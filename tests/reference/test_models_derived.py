"""Derived fields of api/models.json: computed from the model's other fields, never given."""
import copy
import json
import os
import sys
import tempfile
import unittest

SOURCE_DIR = sys.argv.pop(1)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "codegen"))
import gen_models  # noqa: E402

with open(os.path.join(SOURCE_DIR, "api", "models.json"), encoding="utf-8") as f:
    MODELS = json.load(f)


def load(doc):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(doc, f)
    try:
        return gen_models.load(f.name)
    finally:
        os.remove(f.name)


def with_field(doc, field):
    doc = copy.deepcopy(doc)
    doc["fields"].append(field)
    return doc


class DerivedFields(unittest.TestCase):
    def test_values_follow_the_model(self):
        families = load(MODELS)[1]
        m = {x["name"]: x for x in families["main"]}["7307"]
        self.assertEqual(
            (m["minOffset"], m["maxArbGain"], m["minArbGain"], m["maxIqRate"]),
            (-m["maxOffset"], m["maxAmplitude"] / 2, -m["maxAmplitude"] / 2, 200e6),
        )

    def test_refusals(self):
        given = copy.deepcopy(MODELS)
        given["families"][0]["models"][0]["minOffset"] = -1.0
        cases = [
            ("given by a model", given, "minOffset is derived"),
            (
                "unknown field",
                with_field(MODELS, {"name": "x", "type": "real", "derived": "-nope"}),
                "cannot derive",
            ),
            (
                "text field",
                with_field(MODELS, {"name": "x", "type": "real", "derived": "name / 2"}),
                "cannot derive",
            ),
            (
                "bad divisor",
                with_field(MODELS, {"name": "x", "type": "real", "derived": "maxOffset / 0"}),
                "bad divisor",
            ),
        ]
        for what, doc, wanted in cases:
            with self.subTest(what):
                with self.assertRaises(SystemExit) as caught:
                    load(doc)
                self.assertIn(wanted, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
