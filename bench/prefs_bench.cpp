// A start and a save of the preferences store on files at the size the store reads: 2.7 million
// pairs of 24 bytes (64.8 MB), and sixteen players with a 4 MB progress text each. Each load and
// save runs in a child process, whose peak resident memory above what it started with is
// reported as peak_MB.
#include "engine/core/knownfiles.h"
#include "engine/core/prefs.h"
#include "engine/core/settings.h"
#include "tests/engine/core/prefs_bigfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Set as the encryption key and passed to the file makers, so the generated files match what the
// store reads.
constexpr char kKey[] = "Rw5uLk9cTbXe";

// Reads VmRSS, in kilobytes, from /proc/self/status. atol skips the spaces after the label.
// Returns 0 when the line is missing.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Each iteration puts a fresh copy of the source file into an empty user folder, untimed. It then
// forks a child that loads and saves the store. The timed part includes the fork and the wait.
void LoadAndSave(benchmark::State& state, std::string (*make)()) {
    char folder[] = "/tmp/prefs_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path user = fs::path(folder) / "user";
    fs::create_directories(user);
    const fs::path source = fs::path(folder) / "source.dat";
    {
        const std::string bytes = make();
        std::ofstream(source, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    SetFolderRoots(str(user.c_str()), str(), str());
    SetSetting("encryptionkey", kKey);
    SetSetting("installkey", "k");
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : fs::directory_iterator(user)) {
            fs::remove(entry.path());
        }
        fs::copy_file(source, user / "prefs.dat");
        ClearKnownFiles();
        state.ResumeTiming();
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            // ru_maxrss is the peak since the process started, in kilobytes on Linux. For example,
            // a peak of 70000 with 5000 at start gives 65000 KB, about 63.5 MB.
            const long before = ResidentKilobytes();
            {
                TPrefs prefs(true);
                prefs.Save();
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const long grown = usage.ru_maxrss - before;
            // _exit ends the child without running the destructors or exit handlers copied from
            // the parent.
            _exit(write(pipeEnds[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
        }
        close(pipeEnds[1]);
        long grown = 0;
        const bool told = read(pipeEnds[0], &grown, sizeof grown) == sizeof grown;
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A short read or a nonzero exit ends the benchmark with an error.
        if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child died");
            break;
        }
        // Keeps the largest growth over the iterations, in MB.
        peak = std::max(peak, static_cast<double>(grown) / 1024.0);
    }
    state.counters["peak_MB"] = peak;
    // Puts the folder roots and settings back to empty before the folder is removed.
    SetFolderRoots(str(), str(), str());
    ClearKnownFiles();
    ClearSettings();
    fs::remove_all(folder);
}

void ManySmallPairs(benchmark::State& state) {
    LoadAndSave(state, [] { return prefs_bigfile::ManySmallPairs(2700000, kKey); });
}
BENCHMARK(ManySmallPairs)->Unit(benchmark::kMillisecond)->Iterations(3);

void SixteenPlayersOf4MB(benchmark::State& state) {
    LoadAndSave(state,
                [] { return prefs_bigfile::BigValues(16, (std::size_t{4} << 20) - 128, kKey); });
}
BENCHMARK(SixteenPlayersOf4MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
