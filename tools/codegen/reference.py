"""Loader of the API reference (api/reference/*.json) merged with the catalogue and
the model table: what every function, parameter, attribute and value means.

Files (all optional, so a module whose descriptions are still being written leaves
its functions undescribed instead of breaking the build):
  common.json            {"about", "params": {name: {"description", "unit", "values"}}}
                         describes a parameter of that name in every function that
                         does not describe it itself
  functions-<Module>.json {"functions": {export: {"description", "params": {...}}}}
  attributes.json        {"about", "attributes": {name: {...}}, "values": {name: text}}

What is there must refer to what exists: a function, parameter, attribute or value
the catalogue does not know, a function described twice, an unknown key, or a range
naming no model field is an error (ReferenceError) naming the file. Units, types and
access words outside UNITS, TYPES and ACCESS pass through; tests/reference flags them.

build() returns the merged document that share/tovar/reference.json holds:
  about, library {name, version}
  modules     [{"name", "functions": [export]}]  the catalogue's modules, then "Other"
  functions   {export: {"module", "description", "result",
                        "params": [{"name", "type", "dir", "description", "unit",
                                    "values"?, "length"?, "capacity"?}]}}
  attributes  {name: {"id", "type", "access", "perChannel", "unit", "group",
                      "description", "values"?: [name], "range"?: {"min", "max"},
                      "rangeByModel"?: {model name: {"min", "max"}}}}
              rangeByModel resolves bounds that name a model field, for every model
  values      {name: {"value", "description"}}  every TOVAR_VAL_ constant
  models      [{"family", "number", "name", "description", "channels"}]
"""

import glob
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_models  # noqa: E402

UNITS = {
    "none",
    "Hz",
    "V",
    "Vpp",
    "s",
    "ms",
    "degrees",
    "samples",
    "samples/s",
    "ohms",
    "dB",
    "bytes",
    "degrees C",
}
TYPES = {"ViReal64", "ViInt32", "ViInt64", "ViBoolean", "ViString", "ViSession"}
ACCESS = {"read-write", "read-only", "write-only"}
OTHER = "Other"
# Parameter types whose values are numbers (they need a unit).
NUMERIC = {
    "ViInt16",
    "ViInt32",
    "ViInt64",
    "ViUInt32",
    "ViReal64",
    "ViReal32",
    "ViBoolean",
    "ViSession",
    "ViStatus",
    "ViAttr",
    "ViAddr",
    "Tovar_ComplexNumber",
    "Tovar_ComplexF64",
    "Tovar_ComplexI16",
    "Tovar_FDArrayHandle",
}


class ReferenceError(Exception):
    pass


def is_numeric(base_type):
    return base_type in NUMERIC


def _read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except ValueError as exc:
        raise ReferenceError("%s: %s" % (path, exc))


def _check_keys(d, allowed, where):
    if not isinstance(d, dict):
        raise ReferenceError("%s: expected an object" % where)
    unknown = sorted(set(d) - set(allowed))
    if unknown:
        raise ReferenceError("%s: unknown key %r" % (where, unknown[0]))


def _param_doc(d, where):
    _check_keys(d, ("description", "unit", "values"), where)
    return d


def reference_files(ref_dir):
    """Every file of the reference folder the generator reads (for build dependencies)."""
    return sorted(glob.glob(os.path.join(ref_dir, "*.json")))


def all_exports(k):
    """Every exported function: [(name, params, result)] in catalogue order."""
    out = [(e.export, e.params, e.result) for e in k.exported_entries()]
    out += [(x.name, x.params, x.result) for x in k.extra_exports]
    return out


def _models(models_path):
    _, families = gen_models.load(models_path)
    return families


def build(k, ref_dir, models_path):
    """The merged reference of catalogue k; see the module comment."""
    common_path = os.path.join(ref_dir, "common.json")
    common = {"about": "", "params": {}}
    if os.path.exists(common_path):
        common = _read(common_path)
        _check_keys(common, ("about", "params"), common_path)
    common_params = {
        n: _param_doc(d, "%s: %s" % (common_path, n)) for n, d in common.get("params", {}).items()
    }

    exports = all_exports(k)
    by_name = {name: (params, result) for name, params, result in exports}
    module_of = {}
    modules = []
    for m in k.modules:
        modules.append({"name": m.name, "functions": [name for name, _ in m.functions]})
        for name, _ in m.functions:
            module_of.setdefault(name, m.name)
    other = [name for name, _, _ in exports if name not in module_of]
    modules.append({"name": OTHER, "functions": other})
    for name in other:
        module_of[name] = OTHER

    described = {}  # export -> (file, doc)
    for path in sorted(glob.glob(os.path.join(ref_dir, "functions-*.json"))):
        doc = _read(path)
        _check_keys(doc, ("about", "functions"), path)
        for name, fdoc in doc.get("functions", {}).items():
            where = "%s: %s" % (os.path.basename(path), name)
            if name not in by_name:
                raise ReferenceError("%s: not an exported function of the catalogue" % where)
            if name in described:
                raise ReferenceError(
                    "%s: also described in %s" % (where, os.path.basename(described[name][0]))
                )
            _check_keys(fdoc, ("description", "params"), where)
            names = {p.name for p in by_name[name][0]}
            for pname, pdoc in fdoc.get("params", {}).items():
                if pname not in names:
                    raise ReferenceError("%s: no parameter %r" % (where, pname))
                _param_doc(pdoc, "%s.%s" % (where, pname))
            described[name] = (path, fdoc)

    functions = {}
    for name, params, result in exports:
        fdoc = described.get(name, (None, {}))[1]
        own = fdoc.get("params", {})
        plist = []
        for p in params:
            pdoc = own.get(p.name) or common_params.get(p.name) or {}
            item = {
                "name": p.name,
                "type": p.type,
                "dir": p.dir,
                "description": pdoc.get("description", ""),
                "unit": pdoc.get("unit", ""),
            }
            if pdoc.get("values"):
                item["values"] = pdoc["values"]
            if p.length:
                item["length"] = p.length
            if p.capacity:
                item["capacity"] = p.capacity
            plist.append(item)
        functions[name] = {
            "module": module_of[name],
            "description": fdoc.get("description", ""),
            "result": result,
            "params": plist,
        }

    families = _models(models_path)
    models = []
    for fam, ms in families.items():
        for m in ms:
            models.append(
                {
                    "family": fam,
                    "number": m["number"],
                    "name": m["name"],
                    "description": m["description"],
                    "channels": m["channels"],
                }
            )

    attributes, values = _attributes(k, ref_dir, families)
    return {
        "about": "What every function, parameter, attribute and value of the Tovar "
        "driver means: descriptions, units and valid values, with per-model ranges "
        "resolved. Generated by tools/codegen from api/. " + common.get("about", ""),
        "library": {"name": k.library["name"], "version": k.library["version"]},
        "modules": modules,
        "functions": functions,
        "attributes": attributes,
        "values": values,
        "models": models,
    }


def _bound(v, fields, where):
    if isinstance(v, bool) or not isinstance(v, (int, float, str)):
        raise ReferenceError("%s: a bound is a number or a model field name, not %r" % (where, v))
    if isinstance(v, str) and v not in fields:
        raise ReferenceError("%s: %r is not a field of api/models.json" % (where, v))
    return v


def _attributes(k, ref_dir, families):
    consts = {c.name: c.value for c in k.constants}
    values = {
        c.name: {"value": c.value, "description": ""}
        for c in k.constants
        if c.name.startswith("TOVAR_VAL_")
    }
    path = os.path.join(ref_dir, "attributes.json")
    attributes = {}
    if not os.path.exists(path):
        return attributes, values
    doc = _read(path)
    _check_keys(doc, ("about", "attributes", "values"), path)
    fields = set()
    for ms in families.values():
        for m in ms:
            fields |= set(m)
    for name, a in doc.get("attributes", {}).items():
        where = "attributes.json: %s" % name
        _check_keys(
            a,
            (
                "id",
                "type",
                "access",
                "perChannel",
                "unit",
                "group",
                "description",
                "values",
                "range",
            ),
            where,
        )
        if name not in consts:
            raise ReferenceError("%s: not a constant of the catalogue" % where)
        if "id" in a and a["id"] != consts[name]:
            raise ReferenceError(
                "%s: id %r, the catalogue says %r" % (where, a["id"], consts[name])
            )
        for v in a.get("values", []):
            if v not in consts:
                raise ReferenceError("%s: value %s is not a constant of the catalogue" % (where, v))
        item = {
            "id": consts[name],
            "type": a.get("type", ""),
            "access": a.get("access", ""),
            "perChannel": bool(a.get("perChannel", False)),
            "unit": a.get("unit", ""),
            "group": a.get("group", ""),
            "description": a.get("description", ""),
        }
        if a.get("values"):
            item["values"] = list(a["values"])
        rng = a.get("range")
        if rng:
            _check_keys(rng, ("min", "max"), where + " range")
            bounds = {b: _bound(rng[b], fields, where + " range " + b) for b in rng}
            item["range"] = bounds
            if any(isinstance(v, str) for v in bounds.values()):
                by_model = {}
                for ms in families.values():
                    for m in ms:
                        by_model[m["name"]] = {
                            b: (m[v] if isinstance(v, str) else v) for b, v in bounds.items()
                        }
                item["rangeByModel"] = by_model
        attributes[name] = item
    for name, text in doc.get("values", {}).items():
        if name not in consts:
            raise ReferenceError(
                "attributes.json: value %s is not a constant of the catalogue" % name
            )
        values.setdefault(name, {"value": consts[name], "description": ""})
        values[name]["description"] = text
    return attributes, values


def dumps(ref):
    return json.dumps(ref, indent=1, sort_keys=False, ensure_ascii=False) + "\n"
