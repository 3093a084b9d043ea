"""Checks that the generated reference (share/tovar/reference.json) is complete.

  check_reference.py functions  SOURCE_DIR BUILD_DIR
      every exported function of the catalogue has a description, every parameter a
      description and every numeric parameter a unit (one of reference.UNITS)
  check_reference.py attributes SOURCE_DIR BUILD_DIR
      every TOVAR_ATTR_ constant has a description, a type, an access and (unless it
      is text) a unit; every value an attribute lists has a meaning

Exit 0 when complete, 1 with one line per gap or missing source file of the
reference (api/reference/attributes.json, a module's functions-<Module>.json).
"""

import json
import os
import sys


def load(source, build):
    sys.path.insert(0, os.path.join(source, "tools", "codegen"))
    import catalogue
    import reference

    k = catalogue.load(os.path.join(source, "api", "catalogue.json"))
    with open(os.path.join(build, "share", "tovar", "reference.json"), encoding="utf-8") as f:
        return k, reference, json.load(f)


def check_functions(source, build):
    k, refmod, ref = load(source, build)
    ref_dir = os.path.join(source, "api", "reference")
    gaps, missing = [], []
    modules = {m["name"]: m["functions"] for m in ref["modules"]}
    listed = [f for fs in modules.values() for f in fs]
    exports = [name for name, _, _ in refmod.all_exports(k)]
    for name in sorted(set(exports) - set(listed)):
        gaps.append("%s: in no module of reference.json" % name)
    for name in sorted({f for f in listed if listed.count(f) > 1}):
        gaps.append("%s: in more than one module" % name)
    for module, functions in modules.items():
        path = os.path.join(ref_dir, "functions-%s.json" % module)
        if not os.path.exists(path):
            missing.append("%s (%d functions)" % (os.path.basename(path), len(functions)))
            continue
        with open(path, encoding="utf-8") as f:
            own = json.load(f)["functions"]
        for name in functions:
            if name not in own:
                gaps.append("%s: not described in %s" % (name, os.path.basename(path)))
            fn = ref["functions"].get(name)
            if fn is None:
                gaps.append("%s: missing from reference.json" % name)
                continue
            if not fn["description"].strip():
                gaps.append("%s: no description" % name)
            for p in fn["params"]:
                where = "%s.%s" % (name, p["name"])
                if not p["description"].strip():
                    gaps.append("%s: no description" % where)
                base = p["type"].split("[")[0].rstrip("*")
                if refmod.is_numeric(base) and p["unit"] not in refmod.UNITS:
                    gaps.append("%s (%s): no unit (%r)" % (where, p["type"], p["unit"]))
                elif p["unit"] and p["unit"] not in refmod.UNITS:
                    gaps.append("%s: unknown unit %r" % (where, p["unit"]))
    return gaps, missing


def check_attributes(source, build):
    if not os.path.exists(os.path.join(source, "api", "reference", "attributes.json")):
        return [], ["api/reference/attributes.json (every attribute)"]
    k, refmod, ref = load(source, build)
    gaps = []
    attrs = ref["attributes"]
    for c in k.constants:
        if not c.name.startswith("TOVAR_ATTR_"):
            continue
        a = attrs.get(c.name)
        if a is None:
            gaps.append("%s: not in attributes.json" % c.name)
            continue
        if not a["description"].strip():
            gaps.append("%s: no description" % c.name)
        if a["type"] not in refmod.TYPES:
            gaps.append("%s: no type (%r)" % (c.name, a["type"]))
        if a["access"] not in refmod.ACCESS:
            gaps.append("%s: no access (%r)" % (c.name, a["access"]))
        if a["type"] != "ViString" and a["unit"] not in refmod.UNITS:
            gaps.append("%s (%s): no unit (%r)" % (c.name, a["type"] or "no type", a["unit"]))
        elif a["unit"] and a["unit"] not in refmod.UNITS:
            gaps.append("%s: unknown unit %r" % (c.name, a["unit"]))
        for v in a.get("values", []):
            if not ref["values"].get(v, {}).get("description", "").strip():
                gaps.append("%s: value %s has no meaning" % (c.name, v))
    return gaps, []


def main(argv):
    if len(argv) != 4 or argv[1] not in ("functions", "attributes"):
        print(__doc__, file=sys.stderr)
        return 2
    check = check_functions if argv[1] == "functions" else check_attributes
    gaps, missing = check(argv[2], argv[3])
    for g in gaps:
        print("gap: " + g)
    if gaps:
        print("%d gaps in the %s reference" % (len(gaps), argv[1]))
        return 1
    if missing:
        print("missing reference files: " + "; ".join(missing))
        return 1
    print("the %s reference is complete" % argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
