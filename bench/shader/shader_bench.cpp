// Time to assemble, parse and translate every shader text of the system (once per device life).
// Until the texts arrive in assets/shaders, the texts of the shader data tests stand in.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shader/shader.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts of the data files' assembly, vertex and pixel sections that assemble.
void AddTestTexts(std::vector<std::string>& texts) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(BT_SHADER_TEST_DIR))
        if (e.path().extension() == ".test") files.push_back(e.path());
    // Directory iteration has no fixed order, so sorting gives the texts the same order on each
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::istringstream in(ReadFile(f));
        std::string line, text;
        bool inText = false;
        // Ends the section being collected: its text is kept only if it assembles, and the buffer
        // is emptied either way. It must run before inText changes, since inText still describes
        // the section that is ending.
        auto flush = [&] {
            std::vector<uint32_t> tokens;
            std::string error;
            if (inText && shader::Assemble(text, tokens, error)) texts.push_back(text);
            text.clear();
        };
        while (std::getline(in, line)) {
            if (line == "assembly:" || line == "vertex:" || line == "pixel:") {
                flush();
                inText = true;
            } else if (line.starts_with("===") ||
                       (line.ends_with(":") && line.find(' ') == std::string::npos)) {
                // A separator or a one-word header such as "tokens:" ends the section; a line with
                // a space in it stays part of the text even if it ends in a colon.
                flush();
                inText = false;
            } else if (inText) {
                text += line + "\n";
            }
        }
        // The last section has no header after it to flush it.
        flush();
    }
}

// Loaded once, on the first call, and shared by both benchmarks. The test texts are used only when
// the asset directory is missing or holds no regular file.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        if (fs::is_directory(BT_ASSET_SHADER_DIR))
            for (const auto& e : fs::directory_iterator(BT_ASSET_SHADER_DIR))
                if (e.is_regular_file()) t.push_back(ReadFile(e.path()));
        if (t.empty()) AddTestTexts(t);
        return t;
    }();
    return texts;
}

// A text that fails to assemble or parse returns early, so it adds only the time of the steps it
// reached.
void Translate(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    if (!shader::Assemble(text, tokens, error)) return;
    shader::Program p;
    if (!shader::Parse(tokens, p, error)) return;
    std::string glsl = p.stage == shader::Stage::Vertex ? shader::WriteVertexGlsl(p)
                                                        : shader::WritePixelGlsl(p, shader::ShaderKey{});
    benchmark::DoNotOptimize(glsl.data());
}

// All texts per iteration; the per_shader counter is the time of one text.
void BM_AssembleAndTranslateAll(benchmark::State& state) {
    // Fetched before the timed loop, which keeps file reading out of the measurement.
    const auto& texts = Texts();
    for (auto _ : state)
        for (const std::string& t : texts) Translate(t);
    state.counters["shaders"] = double(texts.size());
    // The rate is texts times iterations over the elapsed time, then inverted: 50 texts in 10
    // iterations taking 2 s give 250 per second, so 0.004 s each.
    state.counters["per_shader"] = benchmark::Counter(
        double(texts.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AssembleAndTranslateAll)->Unit(benchmark::kMillisecond);

void BM_AssembleOnly(benchmark::State& state) {
    const auto& texts = Texts();
    std::vector<uint32_t> tokens;
    std::string error;
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(shader::Assemble(t, tokens, error));
    state.SetItemsProcessed(int64_t(state.iterations() * texts.size()));
}
BENCHMARK(BM_AssembleOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
