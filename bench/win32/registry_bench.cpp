// The settings store's exit: 46 values, each with its own open, set and close, against a file
// that also holds one large foreign value (0, 1 MB, 10 MB). Second arg: 1 saves unchanged values,
// 0 changes every one, 2 changes every one under one handle held over the save, as the settings
// store does at exit.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/win32_hooks.h"

namespace {

constexpr const char* kKey = "Software\\Quelto Soft\\BrineTide 1V11";

void SetWord(const char* name, DWORD value) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS &&
        RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void BM_SaveAllSettings(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("bt_registry_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("BRINETIDE_REGISTRY", (dir / "registry.reg").c_str(), 1);
    btplat::ResetRegistryState();
    std::vector<BYTE> big(static_cast<size_t>(state.range(0)), 0x5A);
    HKEY key;
    RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key);
    RegSetValueExA(key, "Large", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    RegCloseKey(key);
    const bool unchanged = state.range(1) == 1;
    const bool held = state.range(1) == 2;
    DWORD round = 0;
    for (int i = 0; i < 46; ++i) SetWord(("Setting" + std::to_string(i)).c_str(), round);
    for (auto _ : state) {
        if (!unchanged) ++round;
        HKEY hold = nullptr;
        if (held) RegOpenKeyA(HKEY_CURRENT_USER, kKey, &hold);
        for (int i = 0; i < 46; ++i) SetWord(("Setting" + std::to_string(i)).c_str(), round);
        if (hold) RegCloseKey(hold);
    }
    btplat::ResetRegistryState();
    unsetenv("BRINETIDE_REGISTRY");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAllSettings)
    ->ArgsProduct({{0, 1 << 20, 10 << 20}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
