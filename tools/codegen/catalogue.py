"""Loader and validator of the API catalogue (api/catalogue.json).

Object model (plain classes, read-only by convention):

Catalogue
    library      dict: name, version, lcid, libraryLanguage, syskind, module
    aliases      [Alias(name, c, idl)]            the twelve type-library aliases
    records      [Record(name, help, fields=[Field(name, type)])]
    families     [Family(name, table, frame, source, accessor)]
                 one per family of generated exports; frame is the
                 dvlgen::Family enumerator, source the generated file stem
    tables       [Table(cls, prefix, entries=[Entry])] in Plugin member order;
                 prefix is "main", "fd" or "none"
    extra_exports [Export(name, result, params)]  exports that are no table entry
    modules      [Module(name, functions=[(export, help)])]  type-library modules
    constants    [Constant(name, value, type "int"|"real", module)]

Entry (one function-table entry, index = position in its table)
    index, name (base name), kind ("generated" | "handwritten" | "internal"),
    export (exported name or None), trace (trace id or None),
    trace_name (name recorded by the tracing service), attribute (bool),
    result ("ViStatus" or "void"), params [Param], table (Table), family (Family or None)

Param
    name, type (C spelling: "ViInt32", "ViInt32*", "ViReal64[]", "ViChar[256]", ...),
    dir: "in" | "out" | "in-array" | "out-array" | "out-text" | "fd-array",
    traced (False for outputs written but not recorded), length (array length
    argument), capacity (text capacity argument), label (traced name override),
    trace (special rule: "secret", "count16", "first-element",
    "entry-pointer-exit-text", "text-or-pointer", "none"), code (type-code override)
"""

import json
import os

DIRECTIONS = {"in", "out", "in-array", "out-array", "out-text", "fd-array"}
TRACE_RULES = {
    "secret",
    "count16",
    "first-element",
    "entry-pointer-exit-text",
    "text-or-pointer",
    "none",
}
PREFIXES = {"main", "fd", "none"}
KINDS = {"generated", "handwritten", "internal"}

DEFAULT_PATH = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "api", "catalogue.json"
)


class CatalogueError(Exception):
    pass


class _Obj:
    def __repr__(self):
        return "%s(%s)" % (type(self).__name__, getattr(self, "name", ""))


class Param(_Obj):
    def __init__(self, d, where):
        for key in d:
            if key not in (
                "name",
                "type",
                "dir",
                "traced",
                "length",
                "capacity",
                "label",
                "trace",
                "code",
            ):
                raise CatalogueError("%s: unknown parameter key %r" % (where, key))
        self.name = d["name"]
        self.type = d["type"]
        self.dir = d.get("dir", "in")
        self.traced = d.get("traced", True)
        self.length = d.get("length")
        self.capacity = d.get("capacity")
        self.label = d.get("label", self.name)
        self.trace = d.get("trace")
        self.code = d.get("code")
        if self.dir not in DIRECTIONS:
            raise CatalogueError("%s: bad direction %r" % (where, self.dir))
        if self.trace is not None and self.trace not in TRACE_RULES:
            raise CatalogueError("%s: bad trace rule %r" % (where, self.trace))

    @property
    def base_type(self):
        """Element type without pointer or array suffix."""
        t = self.type
        if "[" in t:
            t = t[: t.index("[")]
        return t.rstrip("*")

    @property
    def is_array(self):
        return "[" in self.type

    @property
    def is_pointer(self):
        return self.type.endswith("*")

    def c_decl(self):
        """Declaration of the parameter in C: 'ViReal64 data[]'."""
        if self.is_array:
            i = self.type.index("[")
            return "%s %s%s" % (self.type[:i], self.name, self.type[i:])
        return "%s %s" % (self.type, self.name)


class Entry(_Obj):
    def __init__(self, d, table, where):
        self.index = d["index"]
        self.name = d["name"]
        self.kind = d["kind"]
        self.export = d.get("export")
        self.trace = d.get("trace")
        self.trace_name = d.get("traceName", self.export)
        self.attribute = bool(d.get("attribute", False))
        self.result = d.get("result", "ViStatus")
        self.table = table
        self.family = None
        self.params = [Param(p, "%s.%s" % (where, p.get("name"))) for p in d["params"]]
        if self.kind not in KINDS:
            raise CatalogueError("%s: bad kind %r" % (where, self.kind))
        names = [p.name for p in self.params]
        if len(set(names)) != len(names):
            raise CatalogueError("%s: duplicate parameter names" % where)
        for p in self.params:
            for ref in (p.length, p.capacity):
                if ref is not None and ref not in names:
                    raise CatalogueError("%s: %s refers to unknown %r" % (where, p.name, ref))
        if self.kind == "generated" and (
            self.export is None or not any(p.name == "vi" for p in self.params)
        ):
            raise CatalogueError("%s: generated entry needs an export and vi" % where)

    def c_params(self):
        return ", ".join(p.c_decl() for p in self.params) or "void"

    def c_args(self):
        return ", ".join(p.name for p in self.params)


class Table(_Obj):
    def __init__(self, d):
        self.cls = d["class"]
        self.name = self.cls
        self.prefix = d["prefix"]
        if self.prefix not in PREFIXES:
            raise CatalogueError("%s: bad prefix %r" % (self.cls, self.prefix))
        self.entries = [Entry(e, self, "%s[%s]" % (self.cls, e.get("name"))) for e in d["entries"]]
        for i, e in enumerate(self.entries):
            if e.index != i:
                raise CatalogueError(
                    "%s: entry %s has index %d at position %d" % (self.cls, e.name, e.index, i)
                )
        names = [e.name for e in self.entries]
        if len(set(names)) != len(names):
            raise CatalogueError("%s: duplicate entry names" % self.cls)

    @property
    def interface(self):
        return self.cls + "Interface"


class Family(_Obj):
    def __init__(self, d):
        self.name = d["name"]
        self.table = d["table"]
        self.frame = d["frame"]
        self.source = d["source"]
        self.accessor = d["accessor"]

    @property
    def error_file(self):
        return "objects\\codegen\\Tovar\\dvlgen\\" + self.source


class Export(_Obj):
    def __init__(self, d):
        self.name = d["export"]
        self.result = d.get("result", "ViStatus")
        self.params = [Param(p, self.name) for p in d["params"]]

    def c_params(self):
        return ", ".join(p.c_decl() for p in self.params) or "void"


class Constant(_Obj):
    def __init__(self, d):
        self.name = d["name"]
        self.value = d["value"]
        self.type = d["type"]
        self.module = d["module"]
        if self.type == "int" and not isinstance(self.value, int):
            raise CatalogueError("%s: integer constant with value %r" % (self.name, self.value))
        if self.type == "real" and not isinstance(self.value, float):
            raise CatalogueError("%s: real constant with value %r" % (self.name, self.value))
        if self.type == "int" and not -(2**31) <= self.value < 2**31:
            raise CatalogueError("%s: value out of 32-bit range" % self.name)


class Simple(_Obj):
    def __init__(self, **kw):
        self.__dict__.update(kw)


class Catalogue:
    def __init__(self, data):
        self.library = data["library"]
        self.aliases = [Simple(**a) for a in data["aliases"]]
        self.records = [
            Simple(name=r["name"], help=r["help"], fields=[Simple(**f) for f in r["fields"]])
            for r in data["records"]
        ]
        self.families = [Family(f) for f in data["families"]]
        self.tables = [Table(t) for t in data["tables"]]
        self.extra_exports = [Export(e) for e in data["extraExports"]]
        self.modules = [
            Simple(name=m["name"], functions=[(f["export"], f["help"]) for f in m["functions"]])
            for m in data["modules"]
        ]
        self.constants = [Constant(c) for c in data["constants"]]
        self._link()
        self._validate()

    def _link(self):
        by_table = {f.table: f for f in self.families}
        for t in self.tables:
            t.family = by_table.get(t.cls)
            for e in t.entries:
                e.family = t.family

    def _validate(self):
        tnames = [t.cls for t in self.tables]
        for f in self.families:
            if f.table not in tnames:
                raise CatalogueError("family %s: unknown table %s" % (f.name, f.table))
        exports = [e.export for e in self.entries() if e.export] + [
            x.name for x in self.extra_exports
        ]
        dup = {x for x in exports if exports.count(x) > 1}
        if dup:
            raise CatalogueError("exports declared twice: %s" % sorted(dup))
        cnames = [c.name for c in self.constants]
        dup = {x for x in cnames if cnames.count(x) > 1}
        if dup:
            raise CatalogueError("constants declared twice: %s" % sorted(dup))
        known = set(exports)
        for m in self.modules:
            for name, _ in m.functions:
                if name not in known:
                    raise CatalogueError("module %s: unknown export %s" % (m.name, name))

    def table(self, cls):
        for t in self.tables:
            if t.cls == cls:
                return t
        raise KeyError(cls)

    def entries(self):
        for t in self.tables:
            for e in t.entries:
                yield e

    def generated(self, family=None):
        """Generated exports, optionally of one family, in table order."""
        for e in self.entries():
            if e.kind == "generated" and (family is None or e.family is family):
                yield e

    def exported_entries(self):
        return [e for e in self.entries() if e.export]

    def entry_by_export(self, name):
        for e in self.entries():
            if e.export == name:
                return e
        raise KeyError(name)


def load(path=DEFAULT_PATH):
    with open(path, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except ValueError as exc:
            raise CatalogueError("%s: %s" % (path, exc))
    try:
        return Catalogue(data)
    except KeyError as exc:
        raise CatalogueError("%s: missing key %s" % (path, exc))
