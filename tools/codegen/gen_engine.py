#!/usr/bin/env python3
"""Generates the IVI engine interface from api/engine.json.

Outputs (each written only when its content changes):
  --header FILE      the engine's public header zuivi.h (needs --preamble)
  --miivi DIR        the driver's binding: forwarders, function table, IviWrapper operations
  --stub FILE        a stand-in engine exporting every function with a trivial body
                     (tests; --omit NAME drops one, --required-only drops the optional group)
"""
import argparse
import json
import os
import sys

REQUIRED_COUNT = 163
OPTIONAL_COUNT = 75
WRAPPER_FORMS = {"throwing": 202, "throwing_no_warning": 6, "plain": 24, "none": 6}


def load(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    funcs = doc["functions"]
    order = doc["wrapper_order"]
    groups = [f["group"] for f in funcs]
    if groups.count("required") != REQUIRED_COUNT or groups.count("optional") != OPTIONAL_COUNT:
        sys.exit(
            "engine.json: expected %d required and %d optional functions"
            % (REQUIRED_COUNT, OPTIONAL_COUNT)
        )
    if groups != sorted(groups, key=lambda g: g != "required"):
        sys.exit("engine.json: required functions must precede optional ones")
    names = [f["name"] for f in funcs]
    if len(set(names)) != len(names):
        sys.exit("engine.json: duplicate function name")
    by_name = {f["name"]: f for f in funcs}
    if len(set(order)) != len(order) or any(n not in by_name for n in order):
        sys.exit("engine.json: wrapper_order must list distinct catalogue functions")
    for form, count in WRAPPER_FORMS.items():
        have = [f["name"] for f in funcs if f["wrapper"] == form]
        if len(have) != count:
            sys.exit(
                "engine.json: %d functions of wrapper form %s, expected %d"
                % (len(have), form, count)
            )
    for f in funcs:
        if (f["wrapper"] == "none") != (f["name"] not in order):
            sys.exit("engine.json: %s: wrapper form and wrapper_order disagree" % f["name"])
        pnames = [n for _, n in f["params"]]
        if len(set(pnames)) != len(pnames) or "noThrow" in pnames:
            sys.exit("engine.json: %s: parameter names must be distinct" % f["name"])
        if f["wrapper"] != "plain" and f["wrapper"] != "none" and f["ret"] != "ViStatus":
            sys.exit("engine.json: %s: a throwing operation must return ViStatus" % f["name"])
    return funcs, order, by_name


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def decl(t, n):
    return "%s %s" % (t, n)


def param_list(params):
    return ", ".join(decl(t, n) for t, n in params) if params else "void"


def has_session(f):
    return bool(f["params"]) and f["params"][0] == ["ViSession", "vi"]


def fn_type(f):
    return "%s (*)(%s)" % (f["ret"], ", ".join(t for t, _ in f["params"]) or "void")


def gen_header(funcs, preamble):
    out = [preamble.rstrip("\n"), ""]
    group = None
    for f in funcs:
        if f["group"] != group:
            group = f["group"]
            out.append("/* %s functions */" % group)
        out.append("ZUIVI_EXPORT %s %s(%s);" % (f["ret"], f["name"], param_list(f["params"])))
    out += ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif /* ZUIVI_H */", ""]
    return "\n".join(out)


BANNER = "// Generated from api/engine.json by tools/codegen/gen_engine.py; do not edit.\n"


def unloaded_expr(f):
    how = f.get("unloaded")
    if how is None:
        return None if f["ret"] == "ViStatus" else "static_cast<%s>(loadStatus)" % f["ret"]
    if how == "static_zero":
        return "&detail::g_zeroReal64"
    return how


def gen_forwarders_h(funcs):
    out = [
        BANNER,
        "#pragma once",
        "",
        '#include "zuivi.h"',
        "",
        "// Forwarding functions: same names and signatures as the engine's, hidden inside the",
        "// driver. Each loads the engine on first use and calls through the bound table.",
        "namespace miivi {",
        "namespace engine {",
        "",
    ]
    for f in funcs:
        out.append("%s %s(%s);" % (f["ret"], f["name"], param_list(f["params"])))
    out += ["", "}  // namespace engine", "}  // namespace miivi", ""]
    return "\n".join(out)


def gen_binding_cpp(funcs):
    out = [
        BANNER,
        '#include "miivi/EngineForwarders_gen.h"',
        '#include "miivi/EngineLoader.h"',
        "",
        "#include <cstring>",
        "",
        "namespace miivi {",
        "namespace engine {",
        "namespace detail {",
        "",
        "const char* const kFunctionNames[kFunctionCount] = {",
    ]
    out += ['    "%s",' % f["name"] for f in funcs]
    out += [
        "};",
        "void* g_slots[kFunctionCount] = {};",
        "ViReal64 g_zeroReal64 = 0.0;",
        "",
        "}  // namespace detail",
        "",
    ]
    for i, f in enumerate(funcs):
        args = ", ".join(n for _, n in f["params"])
        out.append("%s %s(%s) {" % (f["ret"], f["name"], param_list(f["params"])))
        out.append("    if (!detail::isLoaded()) {")
        out.append("        const ViStatus loadStatus = ensureLoaded();")
        out.append("        if (loadStatus != VI_SUCCESS) {")
        how = f.get("unloaded")
        if how == "unable_to_load_message":
            out.append(
                "            if (statusCode == IVI_ERROR_CANNOT_RECOVER && messageBuffer != nullptr) {"
            )
            out.append(
                "                std::strcpy(messageBuffer, \"Unable to load IVI Engine (ivi.dll)\");"
            )
            out.append("                return VI_SUCCESS;")
            out.append("            }")
            out.append("            return loadStatus;")
        else:
            expr = unloaded_expr(f)
            out.append("            return %s;" % (expr or "loadStatus"))
        out.append("        }")
        out.append("    }")
        out.append("    void* slot = detail::g_slots[%d];" % i)
        if f["group"] == "optional":
            missing = f.get("missing")
            if missing == "static_zero":
                missing = "&detail::g_zeroReal64"
            elif missing is None:
                missing = (
                    "IVI_ERROR_FUNCTION_NOT_FOUND"
                    if f["ret"] == "ViStatus"
                    else "static_cast<%s>(IVI_ERROR_FUNCTION_NOT_FOUND)" % f["ret"]
                )
            out.append("    if (slot == nullptr) return %s;" % missing)
        out.append("    return reinterpret_cast<%s>(slot)(%s);" % (fn_type(f), args))
        out.append("}")
        out.append("")
    out += ["}  // namespace engine", "}  // namespace miivi", ""]
    return "\n".join(out)


def wrapper_params(f):
    params = f["params"][1:] if has_session(f) else f["params"]
    return params


def wrapper_sig(f, with_default):
    ps = [decl(t, n) for t, n in wrapper_params(f)]
    if f["wrapper"] != "plain":
        ps.append("bool noThrow" + (" = false" if with_default else ""))
    return ", ".join(ps)


def gen_wrapper_iface(order, by_name):
    out = [BANNER.replace("// ", "// IviWrapperInterface operations. ", 1)]
    for n in order:
        f = by_name[n]
        out.append("virtual %s %s(%s) = 0;" % (f["ret"], n, wrapper_sig(f, True)))
    return "\n".join(out) + "\n"


def gen_wrapper_decls(order, by_name):
    out = [BANNER]
    for n in order:
        f = by_name[n]
        out.append("%s %s(%s) override;" % (f["ret"], n, wrapper_sig(f, True)))
    return "\n".join(out) + "\n"


def gen_wrapper_cpp(order, by_name):
    out = [
        BANNER,
        '#include "miivi/IviWrapper.h"',
        "",
        '#include "miivi/EngineForwarders_gen.h"',
        "",
        "namespace miivi {",
        "",
    ]
    for n in order:
        f = by_name[n]
        args = [n2 for _, n2 in f["params"]]
        if has_session(f):
            args[0] = "m_vi"
        call = "::miivi::engine::%s(%s)" % (n, ", ".join(args))
        out.append("%s IviWrapper::%s(%s) {" % (f["ret"], n, wrapper_sig(f, False)))
        if f["wrapper"] == "plain":
            out.append("    return %s;" % call)
        else:
            record = "true" if f["wrapper"] == "throwing" else "false"
            out.append(
                "    return detail::checkEngineStatus(%s, m_vi, noThrow, __LINE__, %s);"
                % (call, record)
            )
        out.append("}")
        out.append("")
    out += ["}  // namespace miivi", ""]
    return "\n".join(out)


def gen_names_h(funcs):
    out = [
        BANNER,
        "#pragma once",
        "",
        "namespace miivi {",
        "namespace engine {",
        "",
        "// Catalogue order: the %d required functions, then the %d optional ones."
        % (REQUIRED_COUNT, OPTIONAL_COUNT),
        "constexpr int kRequiredCount = %d;" % REQUIRED_COUNT,
        "constexpr int kFunctionCount = %d;" % len(funcs),
        "constexpr int kWrapperOperationCount = %d;" % (len(funcs) - WRAPPER_FORMS["none"]),
        "",
        "}  // namespace engine",
        "}  // namespace miivi",
        "",
    ]
    return "\n".join(out)


def gen_test_support(funcs):
    """Calls every forwarding function with value-initialised arguments and gives the result
    expected when the engine cannot be loaded or an optional entry is missing."""
    out = [
        BANNER,
        '#include "miivi/EngineTestSupport_gen.h"',
        "",
        '#include "miivi/EngineForwarders_gen.h"',
        '#include "miivi/EngineLoader.h"',
        "",
        "namespace miivi {",
        "namespace engine {",
        "namespace test_support {",
        "",
        "namespace {",
        "template <class T>",
        "long long asNumber(T v) { return static_cast<long long>(v); }",
        "long long asNumber(ViReal64* p) { return p == &detail::g_zeroReal64 ? 1 : 0; }",
        "}  // namespace",
        "",
        "const ForwarderCase kForwarderCases[kFunctionCount] = {",
    ]
    for f in funcs:
        args = ", ".join("{}" for _ in f["params"])
        ret = f["ret"]
        call = "[]() -> long long { return asNumber(::miivi::engine::%s(%s)); }" % (f["name"], args)
        how = f.get("unloaded")
        if how == "static_zero":
            unloaded = "[](ViStatus) -> long long { return 1; }"
        elif how is None or how == "unable_to_load_message":
            unloaded = "[](ViStatus s) -> long long { return asNumber(static_cast<%s>(s)); }" % ret
        else:
            unloaded = "[](ViStatus) -> long long { return asNumber(static_cast<%s>(%s)); }" % (
                ret,
                how,
            )
        missing = f.get("missing")
        if missing == "static_zero":
            missing = "1"
        elif missing is None:
            missing = "asNumber(static_cast<%s>(IVI_ERROR_FUNCTION_NOT_FOUND))" % ret
        else:
            missing = "asNumber(static_cast<%s>(%s))" % (ret, missing)
        out.append(
            '    {"%s", %s, %s, %s, []() -> long long { return %s; }},'
            % (f["name"], "true" if f["group"] == "optional" else "false", call, unloaded, missing)
        )
    out += [
        "};",
        "",
        "}  // namespace test_support",
        "}  // namespace engine",
        "}  // namespace miivi",
        "",
    ]
    return "\n".join(out)


TEST_SUPPORT_H = (
    BANNER
    + """#pragma once

#include "miivi/EngineNames_gen.h"
#include "zuivi.h"

namespace miivi {
namespace engine {
namespace test_support {

// One forwarding function, called with value-initialised arguments (safe only while no
// engine, or a stand-in engine that ignores its arguments, is behind it).
struct ForwarderCase {
    const char* name;
    bool optional;
    long long (*call)();
    long long (*expectUnloaded)(ViStatus loadStatus);
    long long (*expectMissing)();
};
extern const ForwarderCase kForwarderCases[kFunctionCount];

}  // namespace test_support
}  // namespace engine
}  // namespace miivi
"""
)


def stub_value(t):
    if t == "ViStatus":
        return "VI_SUCCESS"
    if t.endswith("*"):
        return "nullptr"
    return "static_cast<%s>(0)" % t


def gen_stub(funcs, omit, required_only):
    out = [
        BANNER,
        "// Stand-in engine for loader tests: every function does nothing and succeeds,",
        "// except those that report the stub's identity.",
        "",
        '#include "zuivi.h"',
        "",
        'extern "C" {',
        "",
    ]
    for f in funcs:
        if f["name"] in omit or (required_only and f["group"] == "optional"):
            continue
        unnamed = ", ".join(t for t, _ in f["params"]) or "void"
        body = "return %s;" % stub_value(f["ret"])
        if f["name"] == "Ivi_SessionIsAvailable":
            body = "return VI_TRUE;"
        out.append("ZUIVI_EXPORT %s %s(%s) { %s }" % (f["ret"], f["name"], unnamed, body))
    out += ["", "}", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("catalogue")
    ap.add_argument("--preamble")
    ap.add_argument("--header")
    ap.add_argument("--miivi")
    ap.add_argument("--stub")
    ap.add_argument("--omit", action="append", default=[])
    ap.add_argument("--required-only", action="store_true")
    a = ap.parse_args()
    funcs, order, by_name = load(a.catalogue)
    if a.header:
        if not a.preamble:
            sys.exit("--header needs --preamble")
        with open(a.preamble, encoding="utf-8") as f:
            write_if_changed(a.header, gen_header(funcs, f.read()))
    if a.miivi:
        d = a.miivi
        write_if_changed(os.path.join(d, "miivi", "EngineNames_gen.h"), gen_names_h(funcs))
        write_if_changed(
            os.path.join(d, "miivi", "EngineForwarders_gen.h"), gen_forwarders_h(funcs)
        )
        write_if_changed(os.path.join(d, "miivi", "EngineBinding_gen.cpp"), gen_binding_cpp(funcs))
        write_if_changed(
            os.path.join(d, "miivi", "IviWrapperInterface_gen.inc"),
            gen_wrapper_iface(order, by_name),
        )
        write_if_changed(
            os.path.join(d, "miivi", "IviWrapper_gen.inc"), gen_wrapper_decls(order, by_name)
        )
        write_if_changed(
            os.path.join(d, "miivi", "IviWrapper_gen.cpp"), gen_wrapper_cpp(order, by_name)
        )
        write_if_changed(os.path.join(d, "miivi", "EngineTestSupport_gen.h"), TEST_SUPPORT_H)
        write_if_changed(
            os.path.join(d, "miivi", "EngineTestSupport_gen.cpp"), gen_test_support(funcs)
        )
    if a.stub:
        unknown = [n for n in a.omit if n not in by_name]
        if unknown:
            sys.exit("--omit: unknown function %s" % unknown[0])
        write_if_changed(a.stub, gen_stub(funcs, set(a.omit), a.required_only))


if __name__ == "__main__":
    main()
