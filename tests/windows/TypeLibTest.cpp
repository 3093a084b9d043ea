#include <gtest/gtest.h>
#include <oleauto.h>
#include <windows.h>

#include <string>

#include "platform/DynLib.h"

namespace {

// Reads the type library embedded in the driver DLL with the system's reader.
class DriverTypeLib : public ::testing::Test {
protected:
    void SetUp() override {
        platform::LibHandle driver = platform::openLibrary("Tovar_64.dll");
        ASSERT_NE(driver, nullptr);
        std::string path = platform::libraryPath(driver);
        std::wstring wide(path.begin(), path.end());
        ASSERT_EQ(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, &lib_), S_OK) << path;
    }
    void TearDown() override {
        if (lib_)
            lib_->Release();
    }
    // The kind of a named type; TKIND_MAX when absent.
    TYPEKIND kindOf(const wchar_t* name, ITypeInfo** info = nullptr) {
        ITypeInfo* found = nullptr;
        MEMBERID id = 0;
        USHORT count = 1;
        std::wstring buffer(name);
        if (lib_->FindName(&buffer[0], 0, &found, &id, &count) != S_OK || count == 0)
            return TKIND_MAX;
        TYPEATTR* attr = nullptr;
        found->GetTypeAttr(&attr);
        TYPEKIND kind = attr->typekind;
        found->ReleaseTypeAttr(attr);
        if (info)
            *info = found;
        else
            found->Release();
        return kind;
    }
    ITypeLib* lib_ = nullptr;
};

TEST_F(DriverTypeLib, LibraryAliasesRecordsAndFunctionModules) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib_->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    ASSERT_EQ(lib_->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"Tovar");
    SysFreeString(name);

    struct Case {
        const wchar_t* name;
        TYPEKIND kind;
    };
    const Case cases[] = {
        {L"ViStatus", TKIND_ALIAS},         {L"ViReal64", TKIND_ALIAS},
        {L"ViInt64", TKIND_ALIAS},          {L"Tovar_ComplexF64", TKIND_ALIAS},
        {L"tagTovar_ComplexF64", TKIND_RECORD}, {L"SessionControl", TKIND_MODULE},
        {L"WaveformControl", TKIND_MODULE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindOf(c.name), c.kind) << std::string(c.name, c.name + wcslen(c.name));

    ITypeInfo* module = nullptr;
    ASSERT_EQ(kindOf(L"SessionControl", &module), TKIND_MODULE);
    TYPEATTR* moduleAttr = nullptr;
    module->GetTypeAttr(&moduleAttr);
    EXPECT_GT(moduleAttr->cFuncs, 0);
    module->ReleaseTypeAttr(moduleAttr);
    FUNCDESC* fn = nullptr;
    ASSERT_EQ(module->GetFuncDesc(0, &fn), S_OK);
    BSTR dll = nullptr;
    BSTR entry = nullptr;
    WORD ordinal = 0;
    EXPECT_EQ(module->GetDllEntry(fn->memid, INVOKE_FUNC, &dll, &entry, &ordinal), S_OK);
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(std::wstring(dll), L"Tovar_64.dll");
    SysFreeString(dll);
    SysFreeString(entry);
    module->ReleaseFuncDesc(fn);
    module->Release();
}

} // namespace
