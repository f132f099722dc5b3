// GetSetting over all 46 stored ids against reading the same values from a flat array, the
// cost floor of a constant-time lookup.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "C8MenuData.h"

namespace {

const std::vector<int>& StoredIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int id = 6; id <= 58; ++id)
            if (id != 13 && id != 20 && id != 21 && id != 41 && id != 46 && id != 47 && id != 50) v.push_back(id);
        return v;
    }();
    return ids;
}

void SettingsTree() {
    // No registry file: every value is its default.
    setenv("BRINETIDE_REGISTRY", "/nonexistent/brinetide-bench.reg", 1);
    CreateSettingsTree();
}

void BM_GetSettingAllIds(benchmark::State& state) {
    SettingsTree();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int id : StoredIds()) sum += GetSetting(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(StoredIds().size()));
}
BENCHMARK(BM_GetSettingAllIds);

void BM_FlatArrayAllIds(benchmark::State& state) {
    SettingsTree();
    std::vector<uint32_t> flat(59);
    for (int id : StoredIds()) flat[static_cast<size_t>(id)] = GetSetting(id);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int id : StoredIds()) sum += flat[static_cast<size_t>(id)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(StoredIds().size()));
}
BENCHMARK(BM_FlatArrayAllIds);

}  // namespace

BENCHMARK_MAIN();
