// Resolution cache of engine functions: slot claims, re-keying, the second
// pass over unloaded modules, concurrent claims, and real engine modules.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphical/ImportCache.h"
#include "graphical/Modules.h"

namespace {

using graphical::ImportedFunction;
using graphical::Module;

// Handle n becomes the address n*0x1000, e.g. fake(2) is 0x2000. It is only compared and offset,
// never dereferenced.
Module fake(uintptr_t n) { return reinterpret_cast<Module>(n * 0x1000); }

// Modules by table: identity per handle, an unloaded set, and addresses
// derived from the handle so that a wrong slot shows as a wrong address.
class FakeModules : public graphical::ModuleInspectorInterface {
public:
    // at() throws for a handle missing from the map, so every module a test resolves must be
    // listed here.
    std::map<Module, uint32_t> ids;
    std::set<Module> unloaded;
    // Counted from a const method and from several threads at once, hence mutable and atomic.
    mutable std::atomic<int> lookups{0};

    uint32_t identity(Module m) const override { return ids.at(m); }
    bool isLoaded(Module m) const override { return unloaded.count(m) == 0; }
    void* lookup(Module m, const char*) const override {
        ++lookups;
        // Handle plus one, e.g. 0x2001 for fake(2). A slot that served another module gives a
        // different address.
        return static_cast<char*>(m) + 1;
    }
};

// Repeats lookup's arithmetic so expected addresses cost no lookup.
void* addressIn(Module m) { return static_cast<char*>(m) + 1; }

TEST(ImportCache, EachIdentityClaimsOneSlotAndReusesIt) {
    FakeModules modules;
    modules.ids = {{fake(1), 10}, {fake(2), 20}};
    ImportedFunction f("GetLangStr");

    EXPECT_EQ(f.resolve(fake(1), modules), addressIn(fake(1)));
    EXPECT_EQ(f.resolve(fake(1), modules), addressIn(fake(1)));
    EXPECT_EQ(f.resolve(fake(2), modules), addressIn(fake(2)));
    EXPECT_EQ(f.resolve(fake(1), modules), addressIn(fake(1)));
    EXPECT_EQ(modules.lookups, 2);  // one lookup per module, then cached

    // Slots are claimed in first-resolve order: fake(1) takes slot 0 and fake(2) takes slot 1.
    EXPECT_EQ(f.slot(0).module.load(), fake(1));
    EXPECT_EQ(f.slot(0).identity.load(), 10u);
    EXPECT_EQ(f.slot(1).module.load(), fake(2));
    EXPECT_EQ(f.slot(1).identity.load(), 20u);
    // Identity 0 is what these tests read as an unclaimed slot.
    for (size_t i = 2; i < ImportedFunction::kSlotCount; ++i)
        EXPECT_EQ(f.slot(i).identity.load(), 0u);
}

TEST(ImportCache, SlotFollowsModuleOrIdentityThatChanged) {
    struct Case {
        const char* what;
        Module second;
        uint32_t secondIdentity;
    };
    // Same identity under a new handle, then the same handle with a new identity. Either way slot
    // 0 is re-keyed rather than a second slot claimed.
    const Case cases[] = {
        {"another copy of the same binary", fake(7), 10},
        {"the handle now names another binary", fake(1), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeModules modules;
        modules.ids = {{fake(1), 10}};
        ImportedFunction f("PStrCmp");
        ASSERT_EQ(f.resolve(fake(1), modules), addressIn(fake(1)));

        modules.ids[c.second] = c.secondIdentity;
        EXPECT_EQ(f.resolve(c.second, modules), addressIn(c.second));
        // One lookup for the first resolve and one for the changed module.
        EXPECT_EQ(modules.lookups, 2);
        EXPECT_EQ(f.slot(0).module.load(), c.second);
        EXPECT_EQ(f.slot(0).identity.load(), c.secondIdentity);
        EXPECT_EQ(f.slot(0).address.load(), addressIn(c.second));
        EXPECT_EQ(f.slot(1).identity.load(), 0u);
    }
}

TEST(ImportCache, EightLiveModulesFillTheCacheAndAnUnloadedOneIsTakenOver) {
    FakeModules modules;
    // fake(i) gets identity 100+i, so fake(9) is 109.
    for (uintptr_t i = 1; i <= 9; ++i) modules.ids[fake(i)] = static_cast<uint32_t>(100 + i);
    ImportedFunction f("GetLangStr");
    for (uintptr_t i = 1; i <= 8; ++i) ASSERT_EQ(f.resolve(fake(i), modules), addressIn(fake(i)));

    // After eight resolves no slot is free, and resolve gives nullptr rather than evicting a
    // loaded module.
    EXPECT_EQ(f.resolve(fake(9), modules), nullptr);  // every slot serves a live module

    // fake(4) was claimed fourth, so slot 3 becomes reclaimable, and fake(9) takes it with
    // identity 109.
    modules.unloaded.insert(fake(4));
    EXPECT_EQ(f.resolve(fake(9), modules), addressIn(fake(9)));
    EXPECT_EQ(f.slot(3).module.load(), fake(9));
    EXPECT_EQ(f.slot(3).identity.load(), 109u);
    // The others keep serving their modules without a new lookup.
    int before = modules.lookups;
    for (uintptr_t i : {1, 2, 3, 5, 6, 7, 8})
        EXPECT_EQ(f.resolve(fake(i), modules), addressIn(fake(i)));
    // An unchanged count shows that the seven untouched slots still answer from cache.
    EXPECT_EQ(modules.lookups, before);
}

TEST(ImportCache, ConcurrentResolversNeverShareOrDuplicateASlot) {
    struct Case {
        const char* what;
        bool distinctModules;
    };
    // Eight threads either each resolve a distinct module or all resolve fake(1).
    for (const Case& c : {Case{"eight modules", true}, Case{"one module", false}}) {
        SCOPED_TRACE(c.what);
        FakeModules modules;
        for (uintptr_t i = 1; i <= 8; ++i) modules.ids[fake(i)] = static_cast<uint32_t>(i);
        ImportedFunction f("GetLangStr");
        std::atomic<bool> go{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (uintptr_t i = 1; i <= 8; ++i) {
            Module m = c.distinctModules ? fake(i) : fake(1);
            threads.emplace_back([&, m] {
                while (!go) std::this_thread::yield();
                for (int n = 0; n < 1000; ++n) {
                    if (f.resolve(m, modules) != addressIn(m)) ++wrong;
                }
            });
        }
        go = true;
        for (auto& t : threads) t.join();

        EXPECT_EQ(wrong, 0);
        std::multiset<Module> inSlots;
        for (size_t i = 0; i < ImportedFunction::kSlotCount; ++i) {
            // Only claimed slots count.
            if (f.slot(i).identity.load() != 0) inSlots.insert(f.slot(i).module.load());
        }
        if (c.distinctModules) {
            EXPECT_EQ(inSlots.size(), 8u);
            // Eight claimed slots holding eight distinct modules: no module took two slots and
            // none shared one.
            EXPECT_EQ(std::set<Module>(inSlots.begin(), inSlots.end()).size(), 8u);
        } else {
            // Eight racing threads on one module still leave exactly one claimed slot.
            EXPECT_EQ(inSlots, std::multiset<Module>{fake(1)});
        }
    }
}

using LangStrFn = int32_t (*)(unsigned char*);

// Calls GetLangStr into a zeroed 256-byte buffer and reads the result as length-prefixed. name[0]
// is the length and the text follows, e.g. 6 then French.
std::string languageOf(void* getLangStr) {
    // A failed resolve shows as text in the failure message instead of a call through null.
    if (getLangStr == nullptr) return "(not resolved)";
    unsigned char name[256] = {};
    reinterpret_cast<LangStrFn>(getLangStr)(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

TEST(ImportCache, RealEnginesOfDifferentIdentityGetTwoSlotsAndCopiesShareOne) {
    const graphical::ModuleInspectorInterface& modules = graphical::systemModules();
    // RTLD_LOCAL keeps each engine's symbols from resolving for libraries loaded later, so the two
    // GetLangStr exports stay apart.
    Module french = dlopen(TEST_FRENCH_ENGINE, RTLD_NOW | RTLD_LOCAL);
    Module german = dlopen(TEST_GERMAN_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(french, nullptr) << dlerror();
    ASSERT_NE(german, nullptr) << dlerror();

    // A second copy of the French engine's file: the same binary under another inode.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("graphical-copy-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path copyPath = dir / "libfdrt.so";
    std::filesystem::copy_file(TEST_FRENCH_ENGINE, copyPath,
                               std::filesystem::copy_options::overwrite_existing);
    Module copy = dlopen(copyPath.string().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(copy, nullptr) << dlerror();
    // A different handle shows the loader opened the copy separately.
    ASSERT_NE(copy, french);

    EXPECT_NE(modules.identity(french), modules.identity(german));
    // The copy shares the French identity although its path and handle differ.
    EXPECT_EQ(modules.identity(french), modules.identity(copy));
    EXPECT_NE(modules.identity(french), 0u);

    ImportedFunction f("GetLangStr");
    EXPECT_EQ(languageOf(f.resolve(french, modules)), "French");
    EXPECT_EQ(languageOf(f.resolve(german, modules)), "German");
    EXPECT_EQ(f.slot(0).module.load(), french);
    EXPECT_EQ(f.slot(1).module.load(), german);
    EXPECT_EQ(f.slot(2).identity.load(), 0u);

    void* inCopy = f.resolve(copy, modules);
    EXPECT_EQ(inCopy, dlsym(copy, "GetLangStr"));
    // Sharing the French identity, the copy re-keys slot 0 instead of claiming slot 2.
    EXPECT_EQ(f.slot(0).module.load(), copy);
    EXPECT_EQ(f.slot(2).identity.load(), 0u);

    EXPECT_TRUE(modules.isLoaded(copy));
    EXPECT_TRUE(modules.isLoaded(graphical::mainProgramModule()));
    dlclose(copy);
    // isLoaded turns false once the copy is closed, while the main program stays loaded.
    EXPECT_FALSE(modules.isLoaded(copy));
    std::filesystem::remove_all(dir);
}

}  // namespace
