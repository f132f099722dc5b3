// Long runs of the whole scene headless, each printing its figures and ending with exit code 1 and
// a "FAIL:" line on the first fault it sees:
//
//   longrun scene [--minutes M] [--speed K] [--size WxH] [--step S] [--seed N] [--trace]
//       M minutes of scene time (default 60) with the scene clock at K times its rate (default 16,
//       set by pressing Z through the input path as a viewer does); every frame every matrix of
//       the world's objects, the camera, the surfer's frames and the waves must be finite; the
//       world's object count must stay as the first frame left it, the resident memory within a
//       fixed slack of its size after the warm-up; every surfer must cycle through paddling,
//       take-off and riding (and giving up, when the scene can make it give up), and no
//       take-off may end in paddling without a ride seen in between.
//   longrun devices [--losses N] [--changes N] [--size WxH]
//       N forced device losses, each recovered by the shell's own loss handling, with a device
//       change (the device dialog's OK: delete, then init) spread evenly among them; object
//       counts, mesh records and fog members must come back as they were. Meant for the
//       AddressSanitizer build with leak detection on.
//   longrun menu --registry FILE --expect FILE [--size WxH]
//       every row of the settings menu stepped once through keys while the scene runs, then the
//       close that stores them; writes the values each row should now hold into the expect file.
//   longrun menu-check --registry FILE --expect FILE [--size WxH]
//       a new start on that settings file: every row must read back the expected value.
//   longrun first-frame [--size WxH]
//       the time from process start to the first presented frame, split into its steps.
#include <windows.h>
#include <d3d9.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "C3Camera.h"
#include "C3World.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "C8ThrashShot.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "SkinFrame.h"
#include "SurferAI.h"
#include "Z9GlareBuffer.h"
#include "Z9VolumeFog.h"
#include "Z9VolumeLights.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"
#include "d3d9/d3d9_test_hooks.h"
#include "scene_run.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Resident memory of this process in MiB.
double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Args {
    scenerun::Options options;
    double minutes = 60.0;
    double speed = 16.0;
    int losses = 1000;
    int changes = 20;
    std::string expect;
    bool trace = false;  // scene: a line for every change of a surfer's state
};

bool ParseSize(const char* text, scenerun::Options& o) {
    return std::sscanf(text, "%ux%u", &o.width, &o.height) == 2 && o.width > 0 && o.height > 0;
}

Args ParseArgs(int argc, char** argv, int first) {
    Args a;
    for (int i = first; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--trace") {
            a.trace = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) Fail("missing value after " + k);
        ++i;
        if (k == "--minutes")
            a.minutes = std::atof(v);
        else if (k == "--speed")
            a.speed = std::atof(v);
        else if (k == "--size") {
            if (!ParseSize(v, a.options)) Fail(std::string("bad size ") + v);
        } else if (k == "--step")
            a.options.frameStep = std::atof(v);
        else if (k == "--seed")
            a.options.seed = static_cast<unsigned>(std::atoi(v));
        else if (k == "--losses")
            a.losses = std::atoi(v);
        else if (k == "--changes")
            a.changes = std::atoi(v);
        else if (k == "--registry")
            a.options.registry = v;
        else if (k == "--expect")
            a.expect = v;
        else
            Fail("unknown option " + k);
    }
    return a;
}

void StartOrFail(scenerun::SceneRun& run, const scenerun::Options& options) {
    std::string error;
    if (!run.Start(options, error)) Fail(error);
}

void FrameOrFail(scenerun::SceneRun& run, const char* when) {
    if (!run.Frame()) Fail(std::string("the frame path failed or the window closed ") + when);
}

// Plays keys through the Win32 layer's input script and runs frames until `done` holds.
template <typename Done>
void PlayKeys(scenerun::SceneRun& run, const std::string& script, int maxFrames, Done done) {
    setenv("BRINETIDE_INPUT_SCRIPT", script.c_str(), 1);
    for (int i = 0; i < maxFrames && !done(); ++i) FrameOrFail(run, "while keys were played");
    if (!done()) Fail("the keys \"" + script.substr(0, 80) + "...\" did not take effect within " +
                      std::to_string(maxFrames) + " frames");
}

// ---- matrices ----

bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(static_cast<const float*>(m)[i])) return false;
    return true;
}
bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The first frame of the tree (depth first) whose combined matrix is not finite, or null.
const SkinFrame* BadFrame(const SkinFrame* frame) {
    for (; frame; frame = frame->nextSibling) {
        if (!Finite(frame->combinedTransform) || !Finite(frame->localTransform)) return frame;
        if (const SkinFrame* bad = BadFrame(frame->firstChild)) return bad;
    }
    return nullptr;
}

// Every matrix the scene moves: each world object's, the camera's, the surfers' frames and board,
// the waves' placement. Empty when all are finite, else what is not.
std::string FirstNonFinite(C3World* world) {
    for (int32_t i = 0; i < world->children.count; ++i) {
        const C3Object* o = world->children.items[i];
        if (!Finite(o->world) || !Finite(o->rotation) || !Finite(o->position))
            return std::string("object ") + std::to_string(i) + " " + o->name + ": world, rotation or position";
    }
    if (CurrentCamera && (!Finite(CurrentCamera->view) || !Finite(CurrentCamera->projection)))
        return "the camera's view or projection";
    for (int s = 0; s < SurferTotal; ++s) {
        const C7Surfer* surfer = Surfers[s];
        if (!surfer) continue;
        if (!Finite(surfer->boardMatrix) || !Finite(surfer->boardDelta))
            return "surfer " + std::to_string(s) + ": board matrix";
        for (const LoadedModel* m = surfer->modelList; m; m = m->nextModel)
            if (const SkinFrame* bad = BadFrame(m->rootFrame))
                return "surfer " + std::to_string(s) + ": frame " + (bad->frameName ? bad->frameName : "(unnamed)");
    }
    for (int w = 0; CurrentSea && w < Z9WaveFace::kWaveCount; ++w)
        if (const Z9WaveForm* wave = CurrentSea->waves[w];
            wave && (!Finite(wave->world) || !Finite(wave->direction) || !std::isfinite(wave->age)))
            return "wave " + std::to_string(w) + ": world, direction or age";
    return {};
}

// ---- the scene run ----

const char* KindName(int32_t kind) {
    switch (kind) {
        case SurferAI::kPaddle: return "paddle";
        case SurferAI::kTakeOff: return "take-off";
        case SurferAI::kRiding: return "ride";
        case SurferAI::kGiveUp: return "give-up";
        default: return "none";
    }
}

struct SurferCounts {
    int32_t kind = 0;
    std::map<int32_t, int> entered;  // state kind -> times the surfer entered it
    int cycles = 0;                  // paddle -> ... -> ride -> ... -> paddle completed
    bool rodeSincePaddle = false;
    double takeOffSince = 0, longestTakeOff = 0;  // scene seconds
    int takeOffsToPaddle = 0;  // take-offs seen to end in paddling: the ride was never seen
};

int SceneRunMain(const Args& a) {
    scenerun::SceneRun run;
    const auto started = Clock::now();
    StartOrFail(run, a.options);
    C3World* world = run.App()->world;
    FrameOrFail(run, "on the first frame");
    const int32_t objects = world->children.count;

    // The speed keys: Z doubles the scene clock's rate each press.
    const int presses = static_cast<int>(std::lround(std::log2(std::max(1.0, a.speed))));
    std::string keys;
    for (int i = 0; i < presses; ++i) keys += (i ? "; key z" : "key z");
    const float wanted = static_cast<float>(1 << presses);
    if (presses > 0) PlayKeys(run, keys, 200, [&] { return world->sceneClock.rate == wanted; });
    std::printf("scene: %ux%u, frame step %.4f s, scene clock rate %.0f after %d Z presses, %d objects\n",
                a.options.width, a.options.height, a.options.frameStep, world->sceneClock.rate, presses, objects);

    const double end = a.minutes * 60.0;
    const double warmUp = std::min(300.0, end / 6.0);  // scene seconds before the memory baseline
    const double sampleEvery = std::max(end / 60.0, 1.0);
    double nextSample = 0.0, baseline = -1.0, peakAfter = 0.0;
    std::vector<std::pair<double, double>> curve;
    std::vector<SurferCounts> surfers(static_cast<size_t>(SurferTotal));
    int shots = 0, lastRunning = 0;
    float rateSeenOutsideShots = world->sceneClock.rate;
    while (run.SceneTime() < end) {
        FrameOrFail(run, "during the run");
        if (std::string bad = FirstNonFinite(world); !bad.empty())
            Fail("not finite at scene time " + std::to_string(run.SceneTime()) + " (frame " +
                 std::to_string(run.FramesRun()) + "): " + bad);
        if (world->children.count != objects)
            Fail("the world holds " + std::to_string(world->children.count) + " objects at scene time " +
                 std::to_string(run.SceneTime()) + ", " + std::to_string(objects) + " after the first frame");
        if (CurrentThrashShot) {
            shots += CurrentThrashShot->running && !lastRunning;
            lastRunning = CurrentThrashShot->running;
            if (!CurrentThrashShot->running) rateSeenOutsideShots = world->sceneClock.rate;
            if (!CurrentThrashShot->running && world->sceneClock.rate != wanted)
                Fail("the scene clock's rate is " + std::to_string(world->sceneClock.rate) +
                     " outside a slow-motion shot, not " + std::to_string(wanted));
        }
        for (size_t s = 0; s < surfers.size(); ++s) {
            const C7Surfer* surfer = Surfers[s];
            const int32_t kind = surfer && surfer->aiState ? surfer->aiState->kind : 0;
            SurferCounts& c = surfers[s];
            if (kind != c.kind) {
                if (a.trace)
                    std::printf("  surfer %zu at scene %.2f s: %s -> %s (wave age %.2f)\n", s, run.SceneTime(),
                                KindName(c.kind), KindName(kind),
                                surfer && surfer->aiState && surfer->aiState->wave ? surfer->aiState->wave->age : -99.0f);
                ++c.entered[kind];
                if (kind == SurferAI::kTakeOff) c.takeOffSince = run.SceneTime();
                if (c.kind == SurferAI::kTakeOff) {
                    c.longestTakeOff = std::max(c.longestTakeOff, run.SceneTime() - c.takeOffSince);
                    if (kind == SurferAI::kPaddle) ++c.takeOffsToPaddle;
                }
                if (kind == SurferAI::kRiding) c.rodeSincePaddle = true;
                if (kind == SurferAI::kPaddle && c.rodeSincePaddle) ++c.cycles, c.rodeSincePaddle = false;
                c.kind = kind;
            }
        }
        if (run.SceneTime() >= nextSample) {
            const double rss = ResidentMiB();
            curve.emplace_back(run.SceneTime(), rss);
            if (baseline < 0 && run.SceneTime() >= warmUp) baseline = rss;
            if (baseline >= 0) peakAfter = std::max(peakAfter, rss);
            nextSample += sampleEvery;
            std::printf("  scene %7.1f s  frame %6d  wall %7.1f s  resident %7.1f MiB  objects %d\n", run.SceneTime(),
                        run.FramesRun(), Seconds(started), rss, world->children.count);
            std::fflush(stdout);
        }
    }
    (void)rateSeenOutsideShots;
    const double wall = Seconds(started);
    std::printf("scene: %.0f s of scene time in %d frames, %.1f s of wall time (%.1f ms a frame)\n", run.SceneTime(),
                run.FramesRun(), wall, 1000.0 * wall / run.FramesRun());
    std::printf("scene: resident memory %.1f MiB at the end of the warm-up (%.0f s), peak %.1f MiB after it\n",
                baseline, warmUp, peakAfter);
    std::printf("scene: %d slow-motion shots\n", shots);

    // Giving up needs the referee's abort, which it sends only to a second rider of a wave.
    const uint32_t ridersPerWave = GetSetting(21);
    const bool giveUpPossible = SurferTotal > 1 && ridersPerWave > 1;
    bool ok = true;
    for (size_t s = 0; s < surfers.size(); ++s) {
        const SurferCounts& c = surfers[s];
        std::printf("surfer %zu: %d full cycles;", s, c.cycles);
        for (int32_t kind : {SurferAI::kPaddle, SurferAI::kTakeOff, SurferAI::kRiding, SurferAI::kGiveUp}) {
            auto it = c.entered.find(kind);
            std::printf(" %s %d", KindName(kind), it == c.entered.end() ? 0 : it->second);
        }
        std::printf("; longest take-off %.1f s of scene time\n", c.longestTakeOff);
        auto count = [&](int32_t kind) { return c.entered.count(kind) ? c.entered.at(kind) : 0; };
        if (c.takeOffsToPaddle > 0) {
            std::printf("FAIL: surfer %zu went from take-off to paddling %d time(s) without a ride seen\n", s,
                        c.takeOffsToPaddle);
            ok = false;
        }
        if (c.cycles < 1 || count(SurferAI::kTakeOff) < 1 || count(SurferAI::kRiding) < 1) {
            std::printf("FAIL: surfer %zu did not cycle through paddle, take-off and ride\n", s);
            ok = false;
        }
        if (count(SurferAI::kGiveUp) == 0) {
            if (giveUpPossible) {
                std::printf("FAIL: surfer %zu never gave up\n", s);
                ok = false;
            } else {
                std::printf("surfer %zu: no give-up, and none can occur: %d surfer(s), %u rider(s) a wave, and the "
                            "referee aborts a ride only for a second rider of the same wave\n",
                            s, SurferTotal, ridersPerWave);
            }
        }
    }
    if (baseline < 0) Fail("the run ended before the warm-up did; no memory baseline");
    constexpr double kSlackMiB = 32.0;
    if (peakAfter > baseline + kSlackMiB) {
        std::printf("FAIL: resident memory grew from %.1f to %.1f MiB after the warm-up (slack %.0f MiB)\n", baseline,
                    peakAfter, kSlackMiB);
        ok = false;
    }
    run.Stop();
    if (!ok) return 1;
    std::printf("scene: passed\n");
    return 0;
}

// ---- device losses and changes ----

struct Counts {
    int32_t objects = 0, meshRecords = 0, shaders = 0, stateBlocks = 0;
    int32_t sceneFog = 0, shaftFog = 0, glare = 0;
    bool operator==(const Counts&) const = default;
    std::string Text() const {
        char line[200];
        std::snprintf(line, sizeof line,
                      "objects %d, mesh records %d, shaders %d, state blocks %d, scene fog members %d, "
                      "light-shaft fog members %d, glare members %d",
                      objects, meshRecords, shaders, stateBlocks, sceneFog, shaftFog, glare);
        return line;
    }
};

Counts Take(C3World* world) {
    Counts c;
    c.objects = world->children.count;
    c.meshRecords = world->vbServer ? world->vbServer->count : -1;
    c.shaders = world->vsServer ? world->vsServer->count : -1;
    c.stateBlocks = world->sbServer ? world->sbServer->count : -1;
    c.sceneFog = CurrentSceneFog ? CurrentSceneFog->members.count : -1;
    c.glare = CurrentGlareBuffer ? CurrentGlareBuffer->members.count : -1;
    c.shaftFog = -1;
    for (int32_t i = 0; i < world->children.count; ++i)
        if (auto* lights = dynamic_cast<Z9VolumeLights*>(world->children.items[i]); lights && lights->fog)
            c.shaftFog = lights->fog->members.count;
    return c;
}

int DevicesMain(const Args& a) {
    scenerun::SceneRun run;
    const auto started = Clock::now();
    StartOrFail(run, a.options);
    CParameter* app = run.App();
    for (int i = 0; i < 30; ++i) FrameOrFail(run, "while warming up");
    const Counts before = Take(app->world);
    std::printf("devices: %ux%u; before: %s\n", a.options.width, a.options.height, before.Text().c_str());

    // The device dialog shows nothing headless and follows this script: OK keeps the choice.
    setenv("BRINETIDE_DIALOG_SCRIPT", "ok", 1);
    const int changeEvery = a.changes > 0 ? std::max(1, a.losses / a.changes) : 0;
    int changes = 0, framesLost = 0;
    for (int loss = 1; loss <= a.losses; ++loss) {
        btd3d::test::ForceDeviceLoss(app->device);
        // The present that reports the loss, the reset on a later turn, then a frame again.
        int turns = 0;
        do {
            FrameOrFail(run, "while the device was lost");
            ++turns;
        } while ((app->deviceLost || turns < 2) && turns < 20);
        if (app->deviceLost) Fail("the device was still lost 20 frames after loss " + std::to_string(loss));
        framesLost += turns;
        FrameOrFail(run, "after a reset");
        if (const Counts now = Take(app->world); !(now == before))
            Fail("after loss " + std::to_string(loss) + ": " + now.Text());
        if (changeEvery && loss % changeEvery == 0 && changes < a.changes) {
            if (FAILED(app->ChooseNewDevice()) || !app->device) Fail("device change " + std::to_string(changes + 1));
            ++changes;
            FrameOrFail(run, "after a device change");
            if (const Counts now = Take(app->world); !(now == before))
                Fail("after device change " + std::to_string(changes) + ": " + now.Text());
        }
        if (loss % 100 == 0) {
            std::printf("  %4d losses, %2d changes, wall %6.1f s, resident %7.1f MiB\n", loss, changes,
                        Seconds(started), ResidentMiB());
            std::fflush(stdout);
        }
    }
    const Counts after = Take(app->world);
    std::printf("devices: %d losses (%.1f frames each to recover), %d device changes, %.1f s\n", a.losses,
                a.losses ? double(framesLost) / a.losses : 0.0, changes, Seconds(started));
    std::printf("devices: after: %s\n", after.Text().c_str());
    run.Stop();
    std::printf("devices: passed (leaks, if any, are reported at exit)\n");
    return 0;
}

// ---- the settings menu ----

// One stored setting: the row's registry name and its value.
struct Stored {
    std::string name;
    uint32_t value;
};

// Every stored item of the tree, root rows and sub-menu rows, in menu order.
std::vector<MenuItem*> StoredItems() {
    std::vector<MenuItem*> out;
    for (uint32_t i = 0; MenuRoot && i < MenuRoot->count; ++i) {
        MenuItem* item = MenuRoot->items[i];
        if (item->row->registryName) out.push_back(item);
        for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j)
            if (item->subNode->items[j]->row->registryName) out.push_back(item->subNode->items[j]);
    }
    return out;
}

// One step of a value row: up unless it stands at its top.
uint32_t Stepped(const MenuItem* item, std::string& keys) {
    const bool up = item->value < item->row->max;
    keys += up ? "; key right" : "; key left";
    return up ? item->value + 1 : item->value - 1;
}

// The keys that step every row of a node once, each followed by Down, and what each stored row
// should then hold. The cursor comes back to the first row.
void StepNode(const MenuNode* node, std::string& keys, std::map<std::string, uint32_t>& expected) {
    for (uint32_t i = 0; i < node->count; ++i) {
        const MenuItem* item = node->items[i];
        if (item->row->kind == MenuRowKind::SubMenu && item->row->callback == ColorRowChanged) {
            // A colour: its three channels, each one step, then back out.
            keys += "; key return; wait 2";
            uint32_t channel[3] = {(item->value >> 16) & 0xFF, (item->value >> 8) & 0xFF, item->value & 0xFF};
            for (uint32_t& c : channel) {
                const bool up = c < 255;
                keys += up ? "; key right; key down" : "; key left; key down";
                c = up ? c + 1 : c - 1;
            }
            keys += "; wait 2; key escape";
            expected[item->row->registryName] = 0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
        } else if (item->row->kind == MenuRowKind::SubMenu) {
            keys += "; key return; wait 2";
            StepNode(item->subNode, keys, expected);
            keys += "; wait 2; key escape";
        } else {
            const uint32_t value = Stepped(item, keys);
            if (item->row->registryName) expected[item->row->registryName] = value;
        }
        keys += "; wait 2; key down";
    }
}

bool AllMatch(const std::map<std::string, uint32_t>& expected, std::string* mismatch) {
    for (MenuItem* item : StoredItems()) {
        auto it = expected.find(item->row->registryName);
        if (it == expected.end()) {
            if (mismatch) *mismatch = std::string(item->row->registryName) + " has no expectation";
            return false;
        }
        if (item->value != it->second) {
            if (mismatch) {
                char text[160];
                std::snprintf(text, sizeof text, "%s reads %08X, expected %08X", item->row->registryName, item->value,
                              it->second);
                *mismatch = text;
            }
            return false;
        }
    }
    return true;
}

int MenuMain(const Args& a) {
    if (a.options.registry.empty() || a.expect.empty()) Fail("menu needs --registry and --expect");
    std::remove(a.options.registry.c_str());
    scenerun::SceneRun run;
    const auto started = Clock::now();
    StartOrFail(run, a.options);
    for (int i = 0; i < 10; ++i) FrameOrFail(run, "before the menu");

    std::map<std::string, uint32_t> expected;
    std::string keys = "key m; wait 2";
    StepNode(MenuRoot, keys, expected);
    keys += "; wait 2; key m";
    const size_t rows = StoredItems().size();
    if (expected.size() != rows)
        Fail("the keys step " + std::to_string(expected.size()) + " of " + std::to_string(rows) + " stored rows");
    std::string mismatch;
    if (AllMatch(expected, nullptr)) Fail("every row already holds its changed value before any key");
    const int before = run.FramesRun();
    PlayKeys(run, keys, 20000, [&] { return AllMatch(expected, nullptr) && !run.App()->menuOpen; });
    const int framesPlayed = run.FramesRun() - before;
    for (int i = 0; i < 30; ++i) FrameOrFail(run, "after the menu");
    if (!AllMatch(expected, &mismatch)) Fail("after the keys: " + mismatch);
    run.Stop();  // the saver's close stores every row

    std::ofstream out(a.expect);
    for (const auto& [name, value] : expected) out << name << " " << value << "\n";
    if (!out.good()) Fail("cannot write " + a.expect);
    std::printf("menu: %zu stored rows stepped by %zu keys over %d frames of the running scene, %.1f s; stored in %s\n",
                rows, static_cast<size_t>(std::count(keys.begin(), keys.end(), ';') + 1), framesPlayed,
                Seconds(started), a.options.registry.c_str());
    return 0;
}

int MenuCheckMain(const Args& a) {
    if (a.options.registry.empty() || a.expect.empty()) Fail("menu-check needs --registry and --expect");
    std::map<std::string, uint32_t> expected;
    std::ifstream in(a.expect);
    std::string name;
    uint32_t value = 0;
    while (in >> name >> value) expected[name] = value;
    if (expected.empty()) Fail("no expectations in " + a.expect);
    scenerun::SceneRun run;
    StartOrFail(run, a.options);
    for (int i = 0; i < 10; ++i) FrameOrFail(run, "after the restart");
    std::string mismatch;
    if (!AllMatch(expected, &mismatch)) Fail("after the restart: " + mismatch);
    std::printf("menu-check: every one of the %zu stored rows read back its changed value after a restart\n",
                expected.size());
    run.Stop();
    return 0;
}

// ---- the first frame ----

// Seconds from this process's start (as the kernel recorded it) to now.
double SinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double started = std::atof(field.c_str()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - started;
}

int FirstFrameMain(const Args& a) {
    const double atMain = SinceProcessStart();
    scenerun::SceneRun run;
    const auto t0 = Clock::now();
    StartOrFail(run, a.options);
    const double create = Seconds(t0);
    const auto t1 = Clock::now();
    FrameOrFail(run, "on the first frame");
    const double first = Seconds(t1);
    const double total = SinceProcessStart();
    const auto counts = btd3d::test::GlCounts(run.App()->device);
    const auto t2 = Clock::now();
    FrameOrFail(run, "on the second frame");
    const double second = Seconds(t2);
    std::printf("first-frame: %ux%u: process start to main %.3f s, the saver's start (scene, device, device "
                "objects) %.3f s, the first frame %.3f s (%llu GL programs linked), total %.3f s; the second frame "
                "%.3f s\n",
                a.options.width, a.options.height, atMain, create, first,
                static_cast<unsigned long long>(counts.programsLinked), total, second);
    run.Stop();
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: longrun scene|devices|menu|menu-check|first-frame [options]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    const Args a = ParseArgs(argc, argv, 2);
    if (mode == "scene") return SceneRunMain(a);
    if (mode == "devices") return DevicesMain(a);
    if (mode == "menu") return MenuMain(a);
    if (mode == "menu-check") return MenuCheckMain(a);
    if (mode == "first-frame") return FirstFrameMain(a);
    return Usage();
}
