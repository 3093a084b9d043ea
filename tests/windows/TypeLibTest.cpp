/*
 * Reads type libraries with LoadTypeLibEx and compares what the system's reader sees against
 * expectations: the library embedded in the driver DLL against the catalogue tables, and a small
 * fixture library for forms the driver does not use. The TypeLib fixture owns the ITypeLib and
 * offers lookup by name and a map of every module. Module copies a module's variables and
 * functions into plain structs, so its ITypeInfo can be released right after construction. Each
 * test checks counts as well as contents, so a descriptor the reader fails to return shows up as a
 * mismatch.
 */
#include <gtest/gtest.h>
#include <oleauto.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/DynLib.h"

namespace {

struct ExpectedConstant {
    const wchar_t* module;
    const wchar_t* name;
    VARTYPE vt;
    long long integer;
    double real;
};
struct ExpectedFunction {
    const wchar_t* module;
    const wchar_t* name;
};
// kExpectedConstants and kExpectedFunctions, from the catalogue.
#include "TypeLibExpected.inc"

// Each wide character is cast to char, so only ASCII text passes unchanged; it is used only to
// build failure messages.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Takes ownership of the BSTR and frees it; the length comes from SysStringLen, so embedded NULs
// are kept, and a null BSTR gives an empty string.
std::wstring takeBstr(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

struct Constant {
    std::wstring name;
    VARKIND kind;
    VARTYPE type;   // of the declaration
    VARIANT value;  // VT_EMPTY unless kind is VAR_CONST
};

struct Function {
    std::wstring name;
    HRESULT entryResult;
    std::wstring dll;
    std::wstring entry;  // empty for an entry by ordinal
    WORD ordinal;
};

// What the system's reader makes of a module's variables and functions.
struct Module {
    std::vector<Constant> constants;
    std::vector<Function> functions;

    // Descriptors are copied out and released inside each loop, so nothing borrowed from info
    // outlives the constructor.
    explicit Module(ITypeInfo* info) {
        TYPEATTR* attr = nullptr;
        // If the attributes cannot be read, both vectors stay empty and the callers' size checks
        // fail.
        if (info->GetTypeAttr(&attr) != S_OK) return;
        for (UINT i = 0; i < attr->cVars; ++i) {
            VARDESC* desc = nullptr;
            // A descriptor that cannot be read is skipped, which the tests then see as a count
            // mismatch.
            if (info->GetVarDesc(i, &desc) != S_OK) continue;
            Constant c{name(info, desc->memid), desc->varkind, desc->elemdescVar.tdesc.vt, {}};
            VariantInit(&c.value);
            // VariantCopy makes an independent copy, needed because lpvarValue belongs to desc and
            // is freed by ReleaseVarDesc; for a string constant the copy holds its own BSTR.
            if (desc->varkind == VAR_CONST && desc->lpvarValue)
                VariantCopy(&c.value, desc->lpvarValue);
            // The element is copied by value; the local c is never cleared, so the vector's
            // element becomes the sole owner of the variant and the destructor clears it once.
            constants.push_back(c);
            info->ReleaseVarDesc(desc);
        }
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* desc = nullptr;
            if (info->GetFuncDesc(i, &desc) != S_OK) continue;
            Function f{name(info, desc->memid), E_FAIL, L"", L"", 0};
            BSTR dll = nullptr;
            BSTR entry = nullptr;
            // GetDllEntry returns BSTRs that the caller must free; for an entry by ordinal the
            // entry BSTR stays null, so f.entry ends empty and only f.ordinal carries the entry.
            f.entryResult = info->GetDllEntry(desc->memid, INVOKE_FUNC, &dll, &entry, &f.ordinal);
            f.dll = takeBstr(dll);
            f.entry = takeBstr(entry);
            functions.push_back(f);
            info->ReleaseFuncDesc(desc);
        }
        info->ReleaseTypeAttr(attr);
    }
    ~Module() {
        for (Constant& c : constants) VariantClear(&c.value);
    }
    // Copying would duplicate the variants and let two destructors clear the same BSTRs.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    static std::wstring name(ITypeInfo* info, MEMBERID id) {
        BSTR text = nullptr;
        UINT count = 0;
        // Only one name is requested, the member's own; a failed call or any other count gives an
        // empty name.
        if (info->GetNames(id, &text, 1, &count) != S_OK || count != 1) return L"";
        return takeBstr(text);
    }
};

// Type libraries read with the system's reader.
class TypeLib : public ::testing::Test {
protected:
    void TearDown() override {
        if (lib_) lib_->Release();
    }
    void load(const std::wstring& path) {
        // No registration is made; a failed load is a fatal failure during SetUp, so gtest skips
        // the test body rather than running it with lib_ null.
        ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib_), S_OK) << narrow(path);
    }
    // The kind of a named type; TKIND_MAX when absent.
    TYPEKIND kindOf(const wchar_t* name, ITypeInfo** info = nullptr) {
        ITypeInfo* found = nullptr;
        MEMBERID id = 0;
        USHORT count = 1;
        // FindName takes a writable buffer, so the constant name is copied into a local string
        // first.
        std::wstring buffer(name);
        // count starts at 1 to ask for at most one match; a returned count of zero means no type
        // has that name.
        if (lib_->FindName(&buffer[0], 0, &found, &id, &count) != S_OK || count == 0)
            return TKIND_MAX;
        TYPEATTR* attr = nullptr;
        found->GetTypeAttr(&attr);
        TYPEKIND kind = attr->typekind;
        found->ReleaseTypeAttr(attr);
        // When the caller asks for the ITypeInfo it takes over the reference and must release it;
        // otherwise it is released here.
        if (info)
            *info = found;
        else
            found->Release();
        return kind;
    }
    // Every module of the library by name.
    std::map<std::wstring, ITypeInfo*> modules() {
        std::map<std::wstring, ITypeInfo*> found;
        for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
            TYPEKIND kind;
            BSTR name = nullptr;
            ITypeInfo* info = nullptr;
            // Entries that are not modules, or whose name or type information cannot be read, are
            // left out of the map.
            if (lib_->GetTypeInfoType(i, &kind) != S_OK || kind != TKIND_MODULE ||
                lib_->GetDocumentation(i, &name, nullptr, nullptr, nullptr) != S_OK ||
                lib_->GetTypeInfo(i, &info) != S_OK)
                continue;
            // Each stored ITypeInfo holds a reference that release() drops once the test is done
            // with the map.
            found[takeBstr(name)] = info;
        }
        return found;
    }
    static void release(std::map<std::wstring, ITypeInfo*>& infos) {
        for (auto& entry : infos) entry.second->Release();
    }
    ITypeLib* lib_ = nullptr;
};

// The library embedded in the driver DLL.
class DriverTypeLib : public TypeLib {
protected:
    void SetUp() override {
        platform::LibHandle driver = platform::openLibrary("Tovar_64.dll");
        ASSERT_NE(driver, nullptr);
        // The driver is opened only to learn its full path; LoadTypeLibEx then reads the type
        // library embedded in that file.
        std::string path = platform::libraryPath(driver);
        load(std::wstring(path.begin(), path.end()));
    }
};

TEST_F(DriverTypeLib, LibraryAliasesRecordsAndModules) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib_->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    ASSERT_EQ(lib_->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(takeBstr(name), L"Tovar");

    struct Case {
        const wchar_t* name;
        TYPEKIND kind;
    };
    const Case cases[] = {
        {L"ViStatus", TKIND_ALIAS},
        {L"ViReal64", TKIND_ALIAS},
        {L"ViInt64", TKIND_ALIAS},
        {L"Tovar_ComplexF64", TKIND_ALIAS},
        {L"tagTovar_ComplexF64", TKIND_RECORD},
        {L"tagTovar_ComplexI16", TKIND_RECORD},
        {L"Tovar_Defines", TKIND_MODULE},
        {L"SessionControl", TKIND_MODULE},
        {L"WaveformControl", TKIND_MODULE},
    };
    // kindOf returns TKIND_MAX for a name it cannot find, so a missing type fails as a kind
    // mismatch.
    for (const Case& c : cases) EXPECT_EQ(kindOf(c.name), c.kind) << narrow(c.name);
}

// Every constant of the catalogue is a VAR_CONST variable of its module with its
// name, type and value; modules of functions only hold no variables.
TEST_F(DriverTypeLib, ModuleConstantsMatchTheCatalogue) {
    std::map<std::wstring, std::map<std::wstring, const ExpectedConstant*>> expected;
    // Catalogue rows are grouped by module and then by name, so each constant is found by its
    // module and name.
    for (const ExpectedConstant& c : kExpectedConstants) expected[c.module][c.name] = &c;
    auto infos = modules();
    // Each module named in the catalogue must be present in the library.
    for (const auto& e : expected)
        EXPECT_EQ(infos.count(e.first), 1u) << "module " << narrow(e.first);

    size_t integers = 0;
    size_t reals = 0;
    for (const auto& m : infos) {
        SCOPED_TRACE("module " + narrow(m.first));
        // operator[] inserts an empty set for a module that has no catalogue constants, so such a
        // module must have zero variables for the size check to pass.
        const auto& wanted = expected[m.first];
        Module module(m.second);
        EXPECT_EQ(module.constants.size(), wanted.size());
        std::set<std::wstring> seen;
        for (const Constant& c : module.constants) {
            SCOPED_TRACE(narrow(c.name));
            EXPECT_TRUE(seen.insert(c.name).second) << "declared twice";
            auto it = wanted.find(c.name);
            // ASSERT ends the test at the first constant that has no catalogue row.
            ASSERT_NE(it, wanted.end()) << "not in the catalogue";
            const ExpectedConstant& want = *it->second;
            EXPECT_EQ(c.kind, VAR_CONST);
            EXPECT_EQ(c.type, want.vt);
            // The stored variant type must equal the declared type before the union is read; every
            // non-VT_I4 row is read as a double.
            ASSERT_EQ(V_VT(&c.value), want.vt);
            if (want.vt == VT_I4) {
                EXPECT_EQ(V_I4(&c.value), want.integer);
                ++integers;
            } else {
                // The doubles are compared exactly, so the value in the library must be
                // bit-for-bit the catalogue value.
                EXPECT_EQ(V_R8(&c.value), want.real);
                ++reals;
            }
        }
    }
    release(infos);
    // The catalogue has both kinds; none compared would mean no module was read.
    EXPECT_GT(integers, 0u);
    EXPECT_GT(reals, 0u);
}

// Every function of the catalogue's modules names the driver DLL and its own
// export as entry.
TEST_F(DriverTypeLib, FunctionModulesNameTheirEntries) {
    std::map<std::wstring, std::set<std::wstring>> expected;
    // Only the catalogue's function modules are walked here, each required to exist.
    for (const ExpectedFunction& f : kExpectedFunctions) expected[f.module].insert(f.name);
    auto infos = modules();
    for (const auto& e : expected) {
        SCOPED_TRACE("module " + narrow(e.first));
        auto info = infos.find(e.first);
        ASSERT_NE(info, infos.end());
        Module module(info->second);
        EXPECT_EQ(module.functions.size(), e.second.size());
        std::set<std::wstring> seen;
        for (const Function& f : module.functions) {
            SCOPED_TRACE(narrow(f.name));
            EXPECT_EQ(e.second.count(f.name), 1u) << "not in the catalogue";
            EXPECT_TRUE(seen.insert(f.name).second) << "declared twice";
            EXPECT_EQ(f.entryResult, S_OK);
            EXPECT_EQ(f.dll, L"Tovar_64.dll");
            // The entry must be the function's own export name, so no function of the driver is
            // bound by ordinal.
            EXPECT_EQ(f.entry, f.name);
        }
    }
    release(infos);
}

// A small library compiled by the same tool with the forms the driver's library
// does not use: string constants, other integer widths, an entry by ordinal.
class FixtureTypeLib : public TypeLib {
protected:
    void SetUp() override {
        wchar_t exe[MAX_PATH];
        DWORD size = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        ASSERT_GT(size, 0u);
        std::wstring path(exe, size);
        // The fixture file sits beside the test executable; for "C:\b\t.exe" the last separator is
        // at index 4, giving "C:\b\TypeLibFixture.tlb", and with no separator npos + 1 wraps to 0,
        // leaving the bare file name.
        load(path.substr(0, path.find_last_of(L"\\/") + 1) + L"TypeLibFixture.tlb");
    }
};

TEST_F(FixtureTypeLib, ConstantsOfEveryKindAndBothEntryForms) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(kindOf(L"Fixture", &info), TKIND_MODULE);
    Module module(info);
    // Module has already copied everything it needs, so the reference from kindOf can be dropped
    // at once.
    info->Release();

    struct Case {
        const wchar_t* name;
        VARTYPE declared;
        VARTYPE stored;
        const wchar_t* text;
        long long integer;
        double real;
    };
    const Case cases[] = {
        {L"FIXTURE_TEXT", VT_LPSTR, VT_BSTR, L"Simulate:1, DriverSetup:Model:7301", 0, 0},
        {L"FIXTURE_EMPTY", VT_LPSTR, VT_BSTR, L"", 0, 0},
        {L"FIXTURE_SMALL", VT_I4, VT_I4, nullptr, 42, 0},
        {L"FIXTURE_NEGATIVE", VT_I4, VT_I4, nullptr, -1, 0},
        {L"FIXTURE_LARGE", VT_I4, VT_I4, nullptr, 67108864, 0},
        {L"FIXTURE_SHORT", VT_I2, VT_I2, nullptr, -3, 0},
        {L"FIXTURE_REAL", VT_R8, VT_R8, nullptr, 0, -2.5e-9},
    };
    // Rows follow the declaration order in the fixture, so constants are matched by index.
    ASSERT_EQ(module.constants.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < module.constants.size(); ++i) {
        const Constant& got = module.constants[i];
        const Case& want = cases[i];
        SCOPED_TRACE(narrow(want.name));
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.kind, VAR_CONST);
        EXPECT_EQ(got.type, want.declared);
        // A constant declared VT_LPSTR is expected to come back from the reader as a VT_BSTR
        // variant, so the declared and stored types are checked separately.
        ASSERT_EQ(V_VT(&got.value), want.stored);
        switch (want.stored) {
            case VT_BSTR:
                // The length comes from SysStringLen, so the empty constant compares as an empty
                // string.
                EXPECT_EQ(std::wstring(V_BSTR(&got.value), SysStringLen(V_BSTR(&got.value))),
                          want.text);
                break;
            case VT_I4:
                EXPECT_EQ(V_I4(&got.value), want.integer);
                break;
            case VT_I2:
                EXPECT_EQ(V_I2(&got.value), want.integer);
                break;
            default:
                EXPECT_EQ(V_R8(&got.value), want.real);
        }
    }

    // The by-name entry reports its export name; the by-ordinal entry reports an empty name and
    // the ordinal instead.
    ASSERT_EQ(module.functions.size(), 2u);
    const Function& byName = module.functions[0];
    EXPECT_EQ(byName.name, L"FixtureByName");
    EXPECT_EQ(byName.entryResult, S_OK);
    EXPECT_EQ(byName.dll, L"fixture.dll");
    EXPECT_EQ(byName.entry, L"FixtureByName");
    const Function& byOrdinal = module.functions[1];
    EXPECT_EQ(byOrdinal.name, L"FixtureByOrdinal");
    EXPECT_EQ(byOrdinal.entryResult, S_OK);
    EXPECT_EQ(byOrdinal.dll, L"fixture.dll");
    EXPECT_EQ(byOrdinal.entry, L"");
    EXPECT_EQ(byOrdinal.ordinal, 7);
}

}  // namespace
