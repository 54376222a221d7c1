/*
 * Tests the Win32 library calls LoadLibraryA, GetProcAddress and FreeLibrary as they work on
 * Linux, using a recording test library whose exports log each call they get. Every LibLoader test
 * runs in a fresh temporary current folder, and CopyLibrary places copies of the library at
 * relative paths inside it. The search-order test sets the program folder with
 * standin::SetLibraryFolder, sets LD_LIBRARY_PATH and installs a refusal hook. It then checks
 * which file was loaded, through dladdr on an export, and that no other candidate was mapped,
 * through /proc/self/maps. Cases that depend on the library path a process starts with run in
 * spawned child processes.
 */
#include "platform/win32/libloader.h"

#include "platform/win32/standin.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/fifowatch.h"
#include "tests/fixtures/recordlib/recordlib.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Absolute path of the built recording library; tests load it directly or copy it under other
// names and compare found files against its canonical path.
const fs::path kRecordLibrary = testing_fixtures::RecordLibrary();

// Runs a test inside a fresh current folder and goes back afterwards.
class LibLoader : public ::testing::Test {
protected:
    // Saves the folder to return to, then moves into the temporary folder, so relative names such
    // as "sub\\qzrelative.dll" resolve inside it.
    void SetUp() override {
        mOldFolder = fs::current_path();
        fs::current_path(mTemp.Path());
    }
    // Runs before mTemp is destroyed, so the process is back in its old folder when the temporary
    // one goes away.
    void TearDown() override { fs::current_path(mOldFolder); }

    // Copies the library to a path relative to the temporary folder and creates missing parents;
    // for example "sub/qzrelative.dll" yields <temp>/sub/qzrelative.dll. overwrite_existing lets a
    // later copy replace an earlier one of the same name.
    fs::path CopyLibrary(const std::string& relative) {
        fs::path target = mTemp.Path() / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(kRecordLibrary, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // Owned by the fixture; everything a test copies or creates lives below it.
    testing_fixtures::TempDir mTemp;
    fs::path mOldFolder;
};

// The file a loaded module came from, found through one of its exports.
fs::path LoadedFrom(HMODULE module) {
    // dladdr maps an address inside a loaded object to that object's file name, so looking up any
    // export tells which copy was loaded; an empty path means the export or the lookup was not
    // found.
    const FARPROC proc = GetProcAddress(module, "HiscoreServer_CreateLocalServer");
    Dl_info info{};
    if (proc == nullptr || dladdr(reinterpret_cast<void*>(proc), &info) == 0) {
        return {};
    }
    // Resolving links lets the result compare equal to fs::canonical of the expected copy, even
    // when that copy was reached through a link.
    return fs::canonical(info.dli_fname);
}

TEST_F(LibLoader, BindsTheExportsByTheirPlainNames) {
    HMODULE module = LoadLibraryA(kRecordLibrary.c_str());
    ASSERT_NE(module, nullptr);
    for (const char* name : {"HiscoreServer_CreateLocalServer", "HiscoreServer_SetServerInfo",
                             "HiscoreServer_LoadServerDefFile", "HiscoreServer_FreeLocalServer",
                             RECORD_CALLS_EXPORT, RECORD_RESET_EXPORT}) {
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    }
    // A stdcall decoration is found under the plain name it decorates.
    EXPECT_EQ(GetProcAddress(module, "_HiscoreServer_FreeLocalServer@4"),
              GetProcAddress(module, "HiscoreServer_FreeLocalServer"));
    // Each name here must fail with ERROR_PROC_NOT_FOUND, so the last error is cleared first: a
    // wrong case, an empty name, the decorated form of an unknown export, and forms lacking the
    // leading underscore, the digits, with trailing text, a doubled underscore or an empty base
    // name.
    for (const char* missing :
         {"HiscoreServer_Missing", "hiscoreserver_freelocalserver", "", "_HiscoreServer_Missing@4",
          "HiscoreServer_FreeLocalServer@4", "_HiscoreServer_FreeLocalServer@",
          "_HiscoreServer_FreeLocalServer@4x", "__HiscoreServer_FreeLocalServer@4", "_@4"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetProcAddress(module, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << missing;
    }
    // A null module handle finds nothing, even for an export the library has.
    EXPECT_EQ(GetProcAddress(nullptr, "HiscoreServer_CreateLocalServer"), nullptr);
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(LibLoader, RecordsTheServerCallsInOrder) {
    HMODULE module = LoadLibraryA(kRecordLibrary.c_str());
    ASSERT_NE(module, nullptr);
    using Create = void* (*)();
    using SetInfo = void (*)(void*, const char*, const char*, const char**, int, const char**, int);
    using OneHandle = void (*)(void*);
    const auto reset = reinterpret_cast<RecordResetFn>(GetProcAddress(module, RECORD_RESET_EXPORT));
    const auto calls = reinterpret_cast<RecordCallsFn>(GetProcAddress(module, RECORD_CALLS_EXPORT));
    const auto create =
        reinterpret_cast<Create>(GetProcAddress(module, "HiscoreServer_CreateLocalServer"));
    const auto setInfo =
        reinterpret_cast<SetInfo>(GetProcAddress(module, "HiscoreServer_SetServerInfo"));
    const auto loadDef =
        reinterpret_cast<OneHandle>(GetProcAddress(module, "HiscoreServer_LoadServerDefFile"));
    const auto freeServer =
        reinterpret_cast<OneHandle>(GetProcAddress(module, "HiscoreServer_FreeLocalServer"));
    ASSERT_TRUE(reset && calls && create && setInfo && loadDef && freeServer);

    // Clears the library's log so that only the calls below appear in it.
    reset();
    // The library numbers servers in creation order, #1 then #2, and later calls name a handle by
    // that number, which is how the log tells the two apart.
    void* first = create();
    void* second = create();
    const char* modes[] = {"Quest", "Endless"};
    const char* medals[] = {"gold"};
    // Arrays come with their counts; the log prints both the list and the count, and the second
    // call shows a null array printed as null with its count 0.
    setInfo(first, "game", "Rw5uLk9cTbXe", modes, 2, medals, 1);
    setInfo(second, "game", "", modes, 1, nullptr, 0);
    loadDef(second);
    freeServer(second);
    freeServer(first);
    // A null handle is logged as null instead of a number.
    freeServer(nullptr);
    EXPECT_STREQ(calls(), "HiscoreServer_CreateLocalServer -> #1\n"
                          "HiscoreServer_CreateLocalServer -> #2\n"
                          "HiscoreServer_SetServerInfo #1 game=game key=Rw5uLk9cTbXe "
                          "modes=[Quest,Endless] 2 medals=[gold] 1\n"
                          "HiscoreServer_SetServerInfo #2 game=game key= modes=[Quest] 1 "
                          "medals=null 0\n"
                          "HiscoreServer_LoadServerDefFile #2\n"
                          "HiscoreServer_FreeLocalServer #2\n"
                          "HiscoreServer_FreeLocalServer #1\n"
                          "HiscoreServer_FreeLocalServer null\n");
    // After a reset the log is an empty string, not a null pointer, since EXPECT_STREQ would fail
    // on null.
    reset();
    EXPECT_STREQ(calls(), "");
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(LibLoader, MissingLibrariesGiveNull) {
    // Each failing name must leave ERROR_MOD_NOT_FOUND, including the empty name and names with a
    // folder part in either slash form; the null name only has to return null.
    for (const char* name : {"qznot_there.dll", "./qznot_there.dll", "sub\\qznot_there.dll", ""}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << name;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    // The name is taken as given: no "lib" prefix and no ".so" are tried.
    CopyLibrary("libqzplain.so");
    // Neither the bare stem nor its .dll form reaches libqzplain.so, although it sits in the
    // current folder.
    EXPECT_EQ(LoadLibraryA("qzplain"), nullptr);
    EXPECT_EQ(LoadLibraryA("qzplain.dll"), nullptr);
}

TEST_F(LibLoader, ProgramFolderComesBeforeTheCurrentFolder) {
    // The test program sits next to the built library, so the program folder holds one copy
    // and the current folder another one by the same name.
    CopyLibrary(kRecordLibrary.filename().string());
    HMODULE module = LoadLibraryA(kRecordLibrary.filename().c_str());
    ASSERT_NE(module, nullptr);
    // Both copies share one file name, so only the canonical path shows that the program folder's
    // copy won.
    EXPECT_EQ(LoadedFrom(module), fs::canonical(kRecordLibrary));
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

// Libraries the loader refused, as its hook was told of them: the path, a blank and the fault.
std::vector<std::string>& Refused() {
    // The hook is a plain function pointer, so its records go to this function-local static; the
    // placement test clears it before each case.
    static std::vector<std::string> refusals;
    return refusals;
}

// Installed through SetRefusedLibraryHook; each call adds one entry such as "<path> is not a
// regular file", the same form the placement test builds for its expected list.
void RecordRefusal(const char* path, const char* fault) {
    Refused().push_back(std::string(path) + " " + fault);
}

// Whether the file is mapped into the process: a library never mapped ran none of its code.
bool IsMapped(const fs::path& file) {
    // Each line of /proc/self/maps ends with the mapped file's path, so an end-of-line match on
    // the normalized path finds it; weakly_canonical also takes a path that does not exist, which
    // then never matches.
    std::ifstream maps("/proc/self/maps");
    const std::string wanted = fs::weakly_canonical(file).string();
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
            return true;
        }
    }
    return false;
}

// Each case in a folder of its own: "program" stands for the program's folder, "current" is the
// current folder, "libpath" a folder of LD_LIBRARY_PATH when the case names it.
TEST_F(LibLoader, ABareNameComesFromTheProgramFolderOrTheLibraryPathAndOnlyAsARegularFile) {
    // Where a case expects the library to load from or to be refused in; kNowhere means neither
    // happens.
    enum TPlace { kNowhere, kProgram, kCurrent, kLibraryPath };
    struct TCase {
        const char* what;
        // Puts what the case needs below its folder; a FIFO it makes goes to `fifo`.
        std::function<void(const fs::path& folder, const std::string& name,
                           std::unique_ptr<testing_fixtures::TFifoWatch>& fifo)>
            place;
        bool libraryPath; // LD_LIBRARY_PATH names "libpath"
        bool askByPath;   // asks by the path from the current folder's "sub" instead
        TPlace loadedFrom;
        TPlace refusedIn;
        // Used unless a case names another fault; the last three cases name the faults for a short
        // file and a bad header.
        const char* fault = "is not a regular file";
    };
    // copy_file without overwrite throws if the target exists, and every case has its own folder,
    // so none do.
    const auto copy = [](const fs::path& target) {
        fs::create_directories(target.parent_path());
        fs::copy_file(kRecordLibrary, target);
    };
    // TFifoWatch makes the FIFO and later reports through WasOpened whether anything opened it.
    const auto fifoAt = [](std::unique_ptr<testing_fixtures::TFifoWatch>& fifo,
                           const fs::path& path) {
        fs::create_directories(path.parent_path());
        fifo = std::make_unique<testing_fixtures::TFifoWatch>(path);
    };
    // Read together, the cases expect a bare name to be looked for in the program folder, then in
    // LD_LIBRARY_PATH, never in the current folder. An entry in the program folder that is not a
    // regular file, or not a library, is refused, reported to the hook, and stops the search even
    // when the library path holds a real copy.
    const TCase cases[] = {
        {"a library only in the current folder",
         [&](const fs::path& f, const std::string& n, auto&) { copy(f / "current" / n); }, false,
         false, kNowhere, kNowhere},
        {"a library in the program folder",
         [&](const fs::path& f, const std::string& n, auto&) { copy(f / "program" / n); }, false,
         false, kProgram, kNowhere},
        {"a link in the program folder to a library",
         [&](const fs::path& f, const std::string& n, auto&) {
             copy(f / "elsewhere" / n);
             // The link resolves to elsewhere, and canonical follows it on both sides, so the
             // expected program-folder path still compares equal.
             fs::create_symlink(f / "elsewhere" / n, f / "program" / n);
         },
         false, false, kProgram, kNowhere},
        {"a library in an absolute folder of LD_LIBRARY_PATH",
         [&](const fs::path& f, const std::string& n, auto&) { copy(f / "libpath" / n); }, true,
         false, kLibraryPath, kNowhere},
        {"a FIFO in the program folder",
         [&](const fs::path& f, const std::string& n, auto& fifo) {
             fifoAt(fifo, f / "program" / n);
         },
         false, false, kNowhere, kProgram},
        {"a FIFO in the program folder before a library in the library path",
         [&](const fs::path& f, const std::string& n, auto& fifo) {
             fifoAt(fifo, f / "program" / n);
             copy(f / "libpath" / n);
         },
         true, false, kNowhere, kProgram},
        {"a FIFO in the current folder",
         [&](const fs::path& f, const std::string& n, auto& fifo) {
             fifoAt(fifo, f / "current" / n);
         },
         false, false, kNowhere, kNowhere},
        {"a FIFO in a folder of LD_LIBRARY_PATH",
         [&](const fs::path& f, const std::string& n, auto& fifo) {
             fifoAt(fifo, f / "libpath" / n);
         },
         true, false, kNowhere, kLibraryPath},
        {"a FIFO given as a path",
         [&](const fs::path& f, const std::string& n, auto& fifo) {
             fifoAt(fifo, f / "current" / "sub" / n);
         },
         false, true, kNowhere, kCurrent},
        {"a folder at the name in the program folder",
         [](const fs::path& f, const std::string& n, auto&) {
             fs::create_directories(f / "program" / n);
         },
         false, false, kNowhere, kProgram},
        {"a link in the program folder to /dev/zero",
         [](const fs::path& f, const std::string& n, auto&) {
             fs::create_symlink("/dev/zero", f / "program" / n);
         },
         false, false, kNowhere, kProgram},
        {"a link to nothing in the program folder",
         [](const fs::path& f, const std::string& n, auto&) {
             // A link to nothing is expected to produce no refusal and no load.
             fs::create_symlink(f / "gone", f / "program" / n);
         },
         false, false, kNowhere, kNowhere},
        {"an empty file in the program folder",
         [](const fs::path& f, const std::string& n, auto&) {
             // Flushing with nothing written just creates a zero-length file.
             std::ofstream(f / "program" / n).flush();
         },
         false, false, kNowhere, kProgram, "is not a library (file too short)"},
        {"a text file in the program folder before a library in the library path",
         [&](const fs::path& f, const std::string& n, auto&) {
             // The text is long enough to pass the size check, so the refusal has to name the
             // header instead.
             std::ofstream(f / "program" / n) << "not a library, but long enough to be read as one "
                                                 "by a loader that looks at its header\n";
             copy(f / "libpath" / n);
         },
         true, false, kNowhere, kProgram, "is not a library (invalid ELF header)"},
        {"an empty file given as a path",
         [](const fs::path& f, const std::string& n, auto&) {
             fs::create_directories(f / "current" / "sub");
             std::ofstream(f / "current" / "sub" / n).flush();
         },
         false, true, kNowhere, kCurrent, "is not a library (file too short)"},
    };
    // Keeps the previous hook and LD_LIBRARY_PATH's value so both are put back after the loop.
    const TRefusedLibraryHook previous = SetRefusedLibraryHook(&RecordRefusal);
    const char* pathBefore = std::getenv("LD_LIBRARY_PATH");
    // Copied into a string because the setenv and unsetenv calls in the loop may change the memory
    // getenv's pointer refers to.
    const std::string libraryPathBefore = pathBefore != nullptr ? pathBefore : "";
    int index = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own library name and folder, for example qzplace3.dll in case3, so a
        // module still loaded from an earlier case cannot answer a later one.
        const std::string name = "qzplace" + std::to_string(index) + ".dll";
        const fs::path folder = mTemp.Path() / ("case" + std::to_string(index++));
        for (const char* sub : {"program", "current", "libpath"}) {
            fs::create_directories(folder / sub);
        }
        // Set per case so that "current" copies and the "sub\\" name of askByPath cases resolve
        // inside this case's folder.
        fs::current_path(folder / "current");
        standin::SetLibraryFolder((folder / "program").string());
        if (c.libraryPath) {
            setenv("LD_LIBRARY_PATH", (folder / "libpath").c_str(), 1);
        } else {
            unsetenv("LD_LIBRARY_PATH");
        }
        Refused().clear();
        std::unique_ptr<testing_fixtures::TFifoWatch> fifo;
        c.place(folder, name, fifo);

        SetLastError(ERROR_SUCCESS);
        // askByPath cases ask for "sub\\<name>", a name with a folder part, which the expectations
        // treat as relative to the current folder and not searched for.
        HMODULE module = LoadLibraryA(c.askByPath ? ("sub\\" + name).c_str() : name.c_str());
        const auto where = [&](TPlace place) -> fs::path {
            switch (place) {
            case kProgram:
                return folder / "program" / name;
            case kCurrent:
                // For askByPath cases the refusal is expected under the relative path sub/<name>,
                // with a forward slash, not an absolute one.
                return c.askByPath ? fs::path("sub") / name : folder / "current" / name;
            case kLibraryPath:
                return folder / "libpath" / name;
            case kNowhere:
                break;
            }
            return {};
        };
        if (c.loadedFrom == kNowhere) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        } else {
            EXPECT_NE(module, nullptr);
            EXPECT_EQ(LoadedFrom(module), fs::canonical(where(c.loadedFrom)));
        }
        // Neither the current folder's nor the library path's copy may be mapped unless it is the
        // expected one, so a copy mapped and then dropped still fails the case.
        for (const fs::path& copy : {folder / "current" / name, folder / "libpath" / name}) {
            if (where(c.loadedFrom) != copy) {
                EXPECT_FALSE(IsMapped(copy)) << copy;
            }
        }
        // A FIFO must never have been opened, so the loader has to judge it without opening it.
        if (fifo != nullptr) {
            EXPECT_FALSE(fifo->WasOpened());
        }
        // Each case expects either no refusal or exactly one, at the place it names, with its
        // fault text.
        const std::vector<std::string> refused =
            c.refusedIn == kNowhere
                ? std::vector<std::string>{}
                : std::vector<std::string>{where(c.refusedIn).string() + " " + c.fault};
        EXPECT_EQ(Refused(), refused);
        if (module != nullptr) {
            FreeLibrary(module);
        }
        fifo.reset();
        // Leaves the case folder before the next case; TearDown restores the original folder
        // afterwards.
        fs::current_path(mTemp.Path());
    }
    if (pathBefore != nullptr) {
        setenv("LD_LIBRARY_PATH", libraryPathBefore.c_str(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
    standin::SetLibraryFolder("");
    SetRefusedLibraryHook(previous);
}

// A hook given the path alone, as the engine's was, hears of what is not a regular file only; one
// given the fault hears of both, and comes first.
// A relative or empty folder of LD_LIBRARY_PATH stands for the current folder, which the dynamic
// loader would search before its cache: such a folder holding the name keeps it from loading.
// The loader reads the variable once, when the process starts, so each case is a process.
CHILD_ENTRY(LoadLibraryOnTheStartingPath) {
    // Runs in a spawned child: loads the name given in QZ_LIBRARY and returns 1 if it loaded, 0 if
    // not.
    HMODULE module = LoadLibraryA(std::getenv("QZ_LIBRARY"));
    return module != nullptr ? 1 : 0;
}

TEST_F(LibLoader, RelativeFoldersOfTheLibraryPathAreNotSearched) {
    // Copies sit at <temp>/qzstart.dll and <temp>/sub/qzstart.dll, so the relative entries "." and
    // "sub" would each find one if they were searched from the temporary folder.
    CopyLibrary("qzstart.dll");
    CopyLibrary("sub/qzstart.dll");
    // Every entry list that is only empty, relative or missing folders must keep the name from
    // loading; only an absolute folder holding a copy loads it, even after a folder that does not
    // exist.
    const struct {
        std::string libraryPath;
        bool loads;
    } cases[] = {
        {".", false},
        {"sub", false},
        {"/nowhere::/nowhere", false},
        {"/nowhere;", false},
        {mTemp.Path().string(), true},
        {"/nowhere:" + (mTemp.Path() / "sub").string(), true},
    };
    for (const auto& c : cases) {
        const pid_t child = testing_fixtures::SpawnChild(
            "LoadLibraryOnTheStartingPath",
            {"LD_LIBRARY_PATH=" + c.libraryPath, "QZ_LIBRARY=qzstart.dll"});
        ASSERT_GT(child, 0);
        // The child's exit status must match loads; the message names the LD_LIBRARY_PATH that
        // failed.
        EXPECT_EQ(testing_fixtures::WaitForProcess(child, 60), c.loads ? 1 : 0) << c.libraryPath;
    }
}

TEST_F(LibLoader, RelativePathsWithBackslashes) {
    const fs::path copy = CopyLibrary("sub/qzrelative.dll");
    // The backslash works as a folder separator, and the path resolves against the current folder.
    HMODULE module = LoadLibraryA("sub\\qzrelative.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadedFrom(module), fs::canonical(copy));
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(LibLoader, SystemPathLast) {
    // A name that no earlier place holds still loads through the system's own search, and its
    // exports are found.
    HMODULE module = LoadLibraryA("libc.so.6");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "strlen"), nullptr);
    EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(LibLoader, FreeLibraryCountsReferences) {
    // Loading one file twice yields the same handle, held twice; each FreeLibrary drops one hold,
    // and a third call fails because nothing is held.
    HMODULE first = LoadLibraryA(kRecordLibrary.c_str());
    HMODULE second = LoadLibraryA(kRecordLibrary.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FreeLibrary(first), TRUE);
    // Still held once: its exports stay usable.
    EXPECT_NE(GetProcAddress(second, "HiscoreServer_CreateLocalServer"), nullptr);
    EXPECT_EQ(FreeLibrary(second), TRUE);
    EXPECT_EQ(FreeLibrary(second), FALSE);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
    int notAModule = 0;
    // An address that is not a module handle is rejected and not freed.
    EXPECT_EQ(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)), FALSE);
}

} // namespace
