// The run-time engine libraries are found among loaded objects by their file
// name, wherever they were loaded from and whatever SONAME they carry: here
// copies of the Korean engine (SONAME libkorean_engine.so) and of the engine
// without GetLangStr, loaded by full path from private directories.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphical/RuntimeEngine.h"
#include "platform/DynLib.h"

namespace {

namespace fs = std::filesystem;

class FileNameCopies : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("graphical-file-name-" + std::to_string(getpid()));
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
    }
    // The copies stay loaded for the life of the process; Windows keeps the files of
    // loaded libraries, so what cannot be removed there is left to the temporary area.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    graphical::Module loadCopy(const char* original, const fs::path& as) {
        fs::copy_file(original, as, fs::copy_options::overwrite_existing);
        graphical::Module m = dlopen(as.string().c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m, nullptr) << dlerror();
        return m;
    }

    // The engine's file name on this platform ("fdrt.dll" is libfdrt.so here).
    static std::string fileName(const char* name) { return platform::libraryFileName(name); }

    fs::path dir;
};

TEST_F(FileNameCopies, BothEngineNamesAreFoundByFileNameAlone) {
    ASSERT_EQ(graphical::locateEngine(), nullptr);

    graphical::Module fdffrt = loadCopy(TEST_KOREAN_ENGINE, dir / "a" / fileName("fdffrt.dll"));
    EXPECT_EQ(graphical::locateEngine(), fdffrt);
    EXPECT_EQ(graphical::environmentLanguage(), 4u);

    graphical::Module fdrt =
        loadCopy(TEST_ENGINE_WITHOUT_LANGSTR, dir / "b" / fileName("fdrt.dll"));
    EXPECT_EQ(graphical::locateEngine(), fdrt);  // preferred to fdffrt

    // A file whose name merely ends like the engine's is not the engine.
    dlclose(fdrt);
    graphical::Module other =
        loadCopy(TEST_KOREAN_ENGINE, dir / "b" / ("x" + fileName("fdrt.dll")));
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(graphical::locateEngine(), fdffrt);
}

}  // namespace
