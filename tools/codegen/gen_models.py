#!/usr/bin/env python3
"""Generates the C++ model table from api/models.json.

  gen_models.py MODELS_JSON --header FILE

Derived fields ("derived": "-maxOffset", "maxAmplitude / 2") are computed from the
model's other fields; models and defaults do not give them.

writes FILE (only when its content changes): the ModelInfo record and one constexpr
array of models per family (kMainModels, kHarborModels). The driver's plug-in resolver
and the simulator both include it.
"""
import argparse
import json
import os
import sys

BANNER = "// Generated from api/models.json by tools/codegen/gen_models.py; do not edit.\n"
CTYPES = {
    "int": "int",
    "int64": "std::int64_t",
    "real": "double",
    "text": "const char*",
    "bool": "bool",
}
FAMILIES = {"main": "kMainModels", "harbor": "kHarborModels"}
INT32 = (-(2**31), 2**31 - 1)
INT64 = (-(2**63), 2**63 - 1)


def fail(message):
    sys.exit("models.json: " + message)


def value(field, v, where):
    """The checked value of field (number fields may be "0x..." texts)."""
    t = field["type"]
    name = field["name"]
    if t in ("int", "int64"):
        if isinstance(v, str) and v.lower().startswith("0x"):
            try:
                v = int(v, 16)
            except ValueError:
                fail("%s: %s is not a hexadecimal number: %r" % (where, name, v))
        if isinstance(v, bool) or not isinstance(v, int):
            fail("%s: %s must be a whole number, not %r" % (where, name, v))
        low, high = INT32 if t == "int" else INT64
        if not low <= v <= high:
            fail("%s: %s is out of range for %s: %d" % (where, name, t, v))
    elif t == "real":
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            fail("%s: %s must be a number, not %r" % (where, name, v))
        v = float(v)
    elif t == "bool":
        if not isinstance(v, bool):
            fail("%s: %s must be true or false, not %r" % (where, name, v))
    elif t == "text":
        if not isinstance(v, str) or not v:
            fail("%s: %s must be a non-empty text, not %r" % (where, name, v))
    return v


def derive(field, model):
    """The value of a derived field: "[-]other[ / divisor]" of the model's other fields."""
    expr = field["derived"]
    parts = expr.replace(" ", "").split("/")
    name = parts[0].lstrip("-")
    if len(parts) > 2 or name not in model or isinstance(model[name], (bool, str)):
        fail(
            "field %s: cannot derive %r (a number field, negated and/or divided)"
            % (field["name"], expr)
        )
    v = -model[name] if parts[0].startswith("-") else model[name]
    if len(parts) == 2:
        try:
            v = v / float(parts[1])
        except (ValueError, ZeroDivisionError):
            fail("field %s: bad divisor in %r" % (field["name"], expr))
    return v


def load(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    fields = doc["fields"]
    names = [f["name"] for f in fields]
    if len(set(names)) != len(names):
        fail("duplicate field name")
    for f in fields:
        if f.get("type") not in CTYPES:
            fail("field %s: unknown type %r" % (f["name"], f.get("type")))
    for required in ("number", "name"):
        if required not in names:
            fail("the fields must include %s" % required)
    families = {}
    for family in doc["families"]:
        fname = family["name"]
        if fname not in FAMILIES or fname in families:
            fail("family %r is unknown or given twice" % fname)
        defaults = family.get("defaults", {})
        models = []
        for i, given in enumerate(family["models"]):
            where = "%s model %d" % (fname, i + 1)
            unknown = sorted((set(given) | set(defaults)) - set(names))
            if unknown:
                fail("%s: unknown field %s" % (where, unknown[0]))
            model = {}
            for f in fields:
                if "derived" in f:
                    if f["name"] in given or f["name"] in defaults:
                        fail("%s: %s is derived (%s), not given" % (where, f["name"], f["derived"]))
                    continue
                if f["name"] in given:
                    model[f["name"]] = value(f, given[f["name"]], where)
                elif f["name"] in defaults:
                    model[f["name"]] = value(f, defaults[f["name"]], where + " (defaults)")
                else:
                    fail("%s: no value for %s" % (where, f["name"]))
            for f in fields:
                if "derived" in f:
                    model[f["name"]] = value(f, derive(f, model), where)
            models.append(model)
        if not models:
            fail("family %s has no models" % fname)
        for key in ("number", "name"):
            seen = [m[key] if key == "number" else m[key].lower() for m in models]
            if len(set(seen)) != len(seen):
                fail("family %s: two models with the same %s" % (fname, key))
        families[fname] = models
    missing = [f for f in FAMILIES if f not in families]
    if missing:
        fail("family %s is missing" % missing[0])
    return fields, families


def c_text(s):
    return json.dumps(s, ensure_ascii=True)  # a JSON string of ASCII is a valid C literal


def c_value(field, v):
    t = field["type"]
    if t == "bool":
        return "true" if v else "false"
    if t == "real":
        return repr(v)  # the shortest text that reads back as the same double
    if t == "text":
        return c_text(v)
    if t == "int64":
        return "INT64_C(%d)" % v
    return "%d" % v


def gen_header(fields, families):
    out = [
        BANNER,
        "#pragma once\n\n#include <cstdint>\n\n",
        "namespace tovarmodels {\n\n",
        "// One simulated instrument model and what it can do.\n",
        "struct ModelInfo {\n",
    ]
    for f in fields:
        line = "    %s %s;" % (CTYPES[f["type"]], f["name"])
        if f.get("help"):
            line += "  // " + f["help"]
        out.append(line + "\n")
    out.append("};\n")
    for family, array in FAMILIES.items():
        out.append("\n// Models of the %s family, in the order of the table.\n" % family)
        out.append("inline constexpr ModelInfo %s[] = {\n" % array)
        for m in families[family]:
            out.append("    {%s},\n" % ", ".join(c_value(f, m[f["name"]]) for f in fields))
        out.append("};\n")
    out.append("\n}  // namespace tovarmodels\n")
    return "".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("models")
    ap.add_argument("--header", required=True)
    a = ap.parse_args()
    fields, families = load(a.models)
    write_if_changed(a.header, gen_header(fields, families))


if __name__ == "__main__":
    main()
