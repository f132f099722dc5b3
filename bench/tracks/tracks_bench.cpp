// The animation step's sampling for a model of 70 matrix tracks of 2,001 frames (the size of the
// embedded model): one pose through the frame index, a blended pose, and the key sampler by time
// that searches the keys, against the cost of building the index once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FrameAnimation.h"
#include "MotionTrack.h"
#include "SkinFrame.h"

namespace {

constexpr int kNodes = 70;
constexpr uint32_t kFrames = 2001;

// 70 nodes with their targets. Node n keeps a key every (n % 4 + 1) frames, as tracks leave out
// frames where their bone does not move, and always one at the last frame.
class Model {
public:
    explicit Model(bool indexed) {
        nodes.resize(kNodes);
        targets.resize(kNodes);
        for (int n = 0; n < kNodes; ++n) {
            SkinFrame& node = nodes[static_cast<size_t>(n)];
            node.targetFrame = &targets[static_cast<size_t>(n)];
            std::vector<MatrixKey> keys;
            const uint32_t step = static_cast<uint32_t>(n % 4 + 1);
            for (uint32_t f = 0; f <= kFrames; f += step) keys.push_back(Key(f, n));
            if (keys.back().time != kFrames * 160) keys.push_back(Key(kFrames, n));
            node.matrixKeys = new MatrixKey[keys.size()];
            for (size_t k = 0; k < keys.size(); ++k) node.matrixKeys[k] = keys[k];
            node.matrixKeyCount = static_cast<int32_t>(keys.size());
            if (indexed) BuildKeyIndex(&node);
        }
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() {
        for (SkinFrame& node : nodes) {
            delete[] node.matrixKeys;
            delete[] node.keyBefore;
            delete[] node.keyAfter;
        }
    }

    std::vector<SkinFrame> nodes;
    std::vector<SkinFrame> targets;

private:
    static MatrixKey Key(uint32_t frame, int n) {
        MatrixKey key{};
        key.time = frame * 160;
        for (int e = 0; e < 16; ++e) key.m[e] = static_cast<float>(frame % 97) * 0.01f + static_cast<float>(n + e);
        return key;
    }
};

// The frame moves on by a 60 Hz step at rate 1.5 and wraps, so the look-ups wander the tracks.
float NextFrame(float frame) {
    frame += 0.75f;
    return frame >= 1990.0f ? frame - 1990.0f : frame;
}

void BM_SampleTrack70Nodes(benchmark::State& state) {
    Model model(true);
    float frame = 3.3f;
    for (auto _ : state) {
        for (SkinFrame& node : model.nodes) SampleTrack(&node.targetFrame->localTransform, frame, &node);
        benchmark::ClobberMemory();
        frame = NextFrame(frame);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SampleTrack70Nodes);

void BM_SampleBlendedPose70Nodes(benchmark::State& state) {
    Model model(true);
    PoseBlend pose{3.3f, 700.0f, 0.4f};
    for (auto _ : state) {
        for (SkinFrame& node : model.nodes) SamplePose(&pose, &node.targetFrame->localTransform, &node);
        benchmark::ClobberMemory();
        pose.frameA = NextFrame(pose.frameA);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SampleBlendedPose70Nodes);

// The whole clip path of one frame: advance the queue, then a pose for every node.
void BM_ClipSequencerFrame70Nodes(benchmark::State& state) {
    Model model(true);
    ClipSequencer sequencer;
    AnimClip clips[2] = {{500, 580, 0.5f, 0, nullptr, 0}, {250, 320, 0.1f, 0, nullptr, 0}};
    sequencer.QueueClips(0.0f, clips, 2);
    float now = 0.0f;
    for (auto _ : state) {
        sequencer.AdvanceClips(now);
        for (SkinFrame& node : model.nodes) sequencer.GetClipPose(&node.targetFrame->localTransform, now, &node);
        benchmark::ClobberMemory();
        now += 1.0f / 60.0f;
        if (now > 2.5f) now = 0.0f;  // stays within the head clip and its blend
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ClipSequencerFrame70Nodes);

// The key sampler by time searches each track from its first key: the cost the index saves.
void BM_SampleFrameAnimation70Nodes(benchmark::State& state) {
    Model model(false);
    float frame = 3.3f;
    for (auto _ : state) {
        for (SkinFrame& node : model.nodes) SampleFrameAnimation(&node, frame * 160.0);
        benchmark::ClobberMemory();
        frame = NextFrame(frame);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SampleFrameAnimation70Nodes);

void BM_BuildKeyIndex70Nodes(benchmark::State& state) {
    Model model(false);
    for (auto _ : state) {
        for (SkinFrame& node : model.nodes) BuildKeyIndex(&node);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildKeyIndex70Nodes);

}  // namespace

BENCHMARK_MAIN();
