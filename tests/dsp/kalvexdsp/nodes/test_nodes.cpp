// DSP node framework: construction checks, child handling, block loop of the
// base node, the in-place node, re-blocking and the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"
#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlaceContainer.h"
#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

namespace {

// Base node that copies each block and counts its steps.
class CopyNode : public CKalvexDspObj {
public:
    // Id 7 is fixed and shows up as "[7]" in every message. The lengths go in the order in, mem,
    // max, out, and both sample types default to complex (2).
    CopyNode(CKalvexDspObj* parent, const char* name, int32_t in, int32_t mem, int32_t max, int32_t out,
             int32_t typeIn = 2, int32_t typeOut = 2, bool enable = true)
        : CKalvexDspObj(parent, 7, name, enable, in, mem, max, out, typeIn, typeOut)
    {
    }
    // Copies one output block and reports the whole max buffer as consumed, so each step empties
    // the gathered input. The return value is the number of output samples.
    int32_t Process(float* output, float* input, int32_t /*count*/, int32_t& consumed) override
    {
        ++steps;
        std::memcpy(output, input, sizeof(float) * _outBufferLen * _dspSampleTypeOut);
        consumed = _maxBufferLen;
        return _outBufferLen;
    }
    // keep=false counts a build and keep=true a clear; the reset tests use this to tell the first
    // reset from later ones.
    void InitializeVar(bool keep) override
    {
        if (keep)
            ++clears;
        else
            ++builds;
    }
    int steps = 0, builds = 0, clears = 0;
};

// Leaf that records every block handed to it.
class Recorder : public CKalvexDspObj {
public:
    // A 65536-sample input and max buffer with no history, so any block the tests send fits.
    Recorder(CKalvexDspObj* parent, int32_t type = 2, const char* name = "EDspRecorder")
        : CKalvexDspObj(parent, 7, name, true, 1 << 16, 0, 1 << 16, 0, type, type), _type(type)
    {
    }
    // Overrides Output and records blocks directly, bypassing block gathering; count × type floats
    // are copied.
    void Output(float* samples, int32_t count) override
    {
        blocks.push_back(count);
        data.insert(data.end(), samples, samples + (size_t)count * _type);
    }
    // Never reached because Output is overridden.
    int32_t Process(float*, float*, int32_t, int32_t& consumed) override
    {
        consumed = 0;
        return 0;
    }
    void InitializeVar(bool) override {}
    std::vector<int32_t> blocks;
    std::vector<float> data;
    int32_t _type;
};

// In-place node y[n] = x[n] - x[n - mem] over its history (real samples),
// counting kernel builds and resets.
class DiffNode : public CKalvexDspInPlace {
public:
    // Id 3, real output. propagate decides whether results go to children or back to the caller.
    DiffNode(CKalvexDspObj* parent, int32_t in, int32_t mem, int32_t max, bool propagate, bool enable = true)
        : CKalvexDspInPlace(parent, 3, "EDspDiff", enable, in, mem, max, 1, propagate)
    {
    }
    // input holds _memBufferLen history samples followed by count new ones, so input[mem + i] -
    // input[i] is x[n] - x[n - mem]. With mem 3, the first output is x[0] minus a zero history
    // sample.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override
    {
        for (int32_t i = 0; i < count; ++i)
            output[i] = input[_memBufferLen + i] - input[i];
        consumed = count;
        return count;
    }
    // Kernel hooks are counted for the reset tests.
    void InitializeKernel() override { ++kernelBuilds; }
    void ResetVar() override { ++kernelResets; }
    void FreeVar() override { ++kernelFrees; }
    int kernelBuilds = 0, kernelResets = 0, kernelFrees = 0;
};

// DiffNode whose kernel takes at most half of what it is offered per step
// (at least one sample), as a kernel that works in smaller pieces would.
class HalfStepDiffNode : public DiffNode {
public:
    using DiffNode::DiffNode;
    // Takes max(1, count/2) samples, e.g. 3 of 7 or 1 of 1, so every step makes progress and the
    // base class must call again for the rest.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override
    {
        const int32_t n = std::max(1, count / 2);
        for (int32_t i = 0; i < n; ++i)
            output[i] = input[_memBufferLen + i] - input[i];
        consumed = n;
        ++steps;
        return n;
    }
    int steps = 0;
};

// Re-blocker whose work step negates the block, to tell processed samples
// from copied ones.
class NegRebuffer : public CKalvexDspBufferInPlace {
public:
    using CKalvexDspBufferInPlace::CKalvexDspBufferInPlace;
    // Negates count × typeIn floats, so processed samples differ from forwarded ones.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override
    {
        for (int32_t i = 0; i < count * _dspSampleTypeIn; ++i)
            output[i] = -input[i];
        consumed = count;
        return count;
    }
};

// Container whose inner step negates (main) and doubles (auxiliary).
class TestContainer : public CKalvexDspBufferInPlaceContainer {
public:
    using CKalvexDspBufferInPlaceContainer::CKalvexDspBufferInPlaceContainer;
    // Checks that the container always offers exactly the inner length, and handles two floats per
    // sample.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override
    {
        EXPECT_EQ(count, _innerLen);
        for (int32_t i = 0; i < 2 * count; ++i)
            output[i] = -input[i];
        consumed = count;
        return count;
    }
    // Main is negated and aux is doubled, so the two outputs can be checked separately.
    int32_t SplitProcess(float* output, float* aux, float* input, int32_t count, int32_t& consumed) override
    {
        EXPECT_EQ(count, _innerLen);
        for (int32_t i = 0; i < 2 * count; ++i) {
            output[i] = -input[i];
            aux[i] = 2.0f * input[i];
        }
        consumed = count;
        return count;
    }
};

// Values start, start+1, and so on; distinct values make reordering or duplication visible.
std::vector<float> Ramp(size_t n, float start = 1.0f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + (float)i;
    return v;
}

// Captures what f prints to stdout. Constructors that refuse settings print instead of throwing.
std::string Printed(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// ---------------------------------------------------------------- construction

struct BadLengths {
    int32_t in, mem, max, out, typeIn, typeOut;
    const char* text;
};

class NodeConstruction : public testing::TestWithParam<BadLengths> {};

// An invalid construction does not throw. It prints "<name>[7] exception: <message>", keeps the
// message, and leaves zero lengths. A later Output neither throws nor runs a step.
TEST_P(NodeConstruction, InvalidSettingsAreRefusedAndLeaveAnInertNode)
{
    const BadLengths& c = GetParam();
    CopyNode* node = nullptr;
    const std::string out =
        Printed([&] { node = new CopyNode(nullptr, "EDspTest", c.in, c.mem, c.max, c.out, c.typeIn, c.typeOut); });
    EXPECT_STREQ(node->GetMessage(), c.text);
    EXPECT_EQ(out, std::string("EDspTest[7] exception: ") + c.text + "\n");
    EXPECT_EQ(node->GetInBufferLen(), 0);
    EXPECT_EQ(node->GetMaxBufferLen(), 0);
    std::vector<float> x(4096, 1.0f);
    Printed([&] { EXPECT_NO_THROW(node->Output(x.data(), 16)); });
    EXPECT_EQ(node->steps, 0);
    delete node;
}

// Cases, in order: zero in or max; 16 + 1 > 16 (mem -1 fails the same check); out 17 > 0 + 16;
// input type 3; output type 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeConstruction,
    testing::Values(
        BadLengths{0, 0, 16, 16, 2, 2,
                   "EDspTest[7] ERROR in _CheckBuffersLen(): inBufLen must be > 0, maxBufLen must be > 0"},
        BadLengths{16, 0, 0, 16, 2, 2,
                   "EDspTest[7] ERROR in _CheckBuffersLen(): inBufLen must be > 0, maxBufLen must be > 0"},
        BadLengths{16, 1, 16, 16, 2, 2, "EDspTest[7] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!"},
        BadLengths{16, -1, 16, 16, 2, 2,
                   "EDspTest[7] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!"},
        BadLengths{16, 0, 16, 17, 2, 2,
                   "EDspTest[7] ERROR in _CheckBuffersLen(): outBufLen > memBufLen + maxBufLen!!!"},
        BadLengths{16, 0, 16, 16, 3, 2, "EDspTest[7] ERROR: _dspSampleTypeIn must be real or cplx"},
        BadLengths{16, 0, 16, 16, 2, 0, "EDspTest[7] ERROR: _dspSampleTypeOut must be real or cplx"}));

TEST(NodeConstruction, NameIsCutTo31Characters)
{
    CopyNode node(nullptr, "EDspABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 8, 0, 8, 8);
    // The 40-character name keeps its first 31 characters.
    EXPECT_EQ(std::string(node.GetName()), std::string("EDspABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substr(0, 31));
}

// ---------------------------------------------------------------- children

TEST(NodeChilds, TwentyFirstChildIsRefusedAndTwentyRemain)
{
    CopyNode parent(nullptr, "EDspParent", 8, 0, 8, 8);
    std::vector<std::unique_ptr<CopyNode>> kids;
    for (int i = 0; i < EDSPOBJ_MAXCHILDS; ++i)
        kids.push_back(std::make_unique<CopyNode>(&parent, "EDspKid", 8, 0, 8, 8));
    // EDSPOBJ_MAXCHILDS is 20 here.
    EXPECT_EQ(parent.GetChildCount(), 20);
    CopyNode extra(nullptr, "EDspExtra", 8, 0, 8, 8);
    try {
        // A full parent throws invalid_argument, and the child count stays at 20.
        parent.AddChild(&extra, true);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspParent[7] ERROR: AddChild() _nChilds==EDSPOBJ_MAXCHILDS");
    }
    EXPECT_EQ(parent.GetChildCount(), 20);
}

TEST(NodeChilds, FindChildByName)
{
    CopyNode parent(nullptr, "EDspParent", 8, 0, 8, 8);
    CopyNode a(&parent, "EDspA", 8, 0, 8, 8), b(&parent, "EDspB", 8, 0, 8, 8), b2(&parent, "EDspB", 8, 0, 8, 8);
    EXPECT_EQ(parent.FindChild("EDspA"), 0);
    // With two children named EDspB, FindChild returns the first one's index, 1.
    EXPECT_EQ(parent.FindChild("EDspB"), 1);
    EXPECT_EQ(parent.FindChild("EDspC"), -1);
    EXPECT_EQ(parent.FindChild(nullptr), -1);
    EXPECT_EQ(a.GetParent(), &parent);
}

TEST(NodeChilds, DestroyingNodesInAnyOrderLeavesNoDanglingLinks)
{
    // Deleting a child unlinks it from its parent, and deleting the parent clears the surviving
    // child's parent link. kid2 can therefore be deleted last without touching the freed parent.
    auto* parent = new CopyNode(nullptr, "EDspParent", 4, 0, 4, 4);
    auto* kid = new Recorder(parent);
    auto* kid2 = new Recorder(parent);
    delete kid;
    EXPECT_EQ(parent->GetChildCount(), 1);
    std::vector<float> x = Ramp(8);
    parent->Output(x.data(), 4);
    EXPECT_EQ(kid2->blocks.size(), 1u);
    delete parent;
    EXPECT_EQ(kid2->GetParent(), nullptr);
    delete kid2;
}

// ---------------------------------------------------------------- base node

TEST(NodeBase, OneBlockPerOutputWhenMaxEqualsBlock)
{
    // in = max = out = 256 with no history: each 256-sample call fills the block exactly, runs one
    // step, and leaves the fill at 0.
    CopyNode node(nullptr, "EDspBase", 256, 0, 256, 256);
    Recorder rec(&node);
    std::vector<float> all;
    for (int k = 0; k < 5; ++k) {
        // 512 floats make 256 complex samples.
        std::vector<float> x = Ramp(512, 1000.0f * k);
        node.Output(x.data(), 256);
        EXPECT_EQ(node.steps, k + 1);
        EXPECT_EQ(node.GetFill(), 0);
        all.insert(all.end(), x.begin(), x.end());
    }
    // Five outputs cause only one build.
    EXPECT_EQ(node.builds, 1);
    ASSERT_EQ(rec.blocks, std::vector<int32_t>(5, 256));
    EXPECT_EQ(rec.data, all);
}

TEST(NodeBase, GathersSmallerCallsIntoOneBlock)
{
    // Input length 64 against max 256, real: four calls gather one block, so 16 calls give 4
    // steps.
    CopyNode node(nullptr, "EDspBase", 64, 0, 256, 256, 1, 1);
    Recorder rec(&node, 1);
    std::vector<float> x = Ramp(1024);
    for (int k = 0; k < 16; ++k)
        node.Output(x.data() + 64 * k, 64);
    EXPECT_EQ(node.steps, 4);
    EXPECT_EQ(rec.data, x);
}

TEST(NodeBase, TooManySamplesThrowWithoutBuffering)
{
    CopyNode node(nullptr, "EDspBase", 2048, 0, 2048, 2048);
    std::vector<float> x(2 * 4096, 1.0f);
    node.Output(x.data(), 1024);
    try {
        // 4096 exceeds the input length of 2048, so the call is refused before buffering; the
        // earlier 1024 samples stay in place.
        node.Output(x.data(), 4096);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspBase[7] ERROR: MemInBuffer() inSamples > _inBufferLen");
    }
    EXPECT_EQ(node.GetFill(), 1024);
    EXPECT_EQ(node.steps, 0);
}

TEST(NodeBase, OverrunThrowsWrongBufferIndex)
{
    // After 200 of 256 are gathered, another 200 would overrun max. That throws CKalvexDspError,
    // not invalid_argument, and sets the message.
    CopyNode node(nullptr, "EDspBase", 200, 0, 256, 256, 1, 1);
    std::vector<float> x(400, 1.0f);
    node.Output(x.data(), 200);
    EXPECT_THROW(node.Output(x.data(), 200), CKalvexDspError);
    EXPECT_STREQ(node.GetMessage(), "EDspBase[7] ERROR: MemInBuffer() wrong buffer index");
}

TEST(NodeBase, DisabledBaseNodeForwardsNothing)
{
    // A disabled base node neither processes nor forwards, unlike a disabled in-place node with
    // propagation.
    CopyNode node(nullptr, "EDspBase", 8, 0, 8, 8, 2, 2, false);
    Recorder rec(&node);
    std::vector<float> x = Ramp(16);
    node.Output(x.data(), 8);
    EXPECT_TRUE(rec.blocks.empty());
    EXPECT_EQ(node.steps, 0);
}

TEST(NodeBase, SetBuffersLenChecksAndGrowsTheBuffers)
{
    CopyNode node(nullptr, "EDspBase", 16, 0, 16, 16, 1, 1);
    std::vector<float> x = Ramp(4096);
    node.Output(x.data(), 16);
    // A refused SetBuffersLen throws and keeps the old lengths.
    EXPECT_THROW(node.SetBuffersLen(0, 0, 16, 16), std::invalid_argument);
    EXPECT_EQ(node.GetInBufferLen(), 16);
    // Larger than the buffers built by the first reset: they must grow.
    node.SetBuffersLen(1024, 1024, 2048, 2048);
    node.Reset(false);
    Recorder rec(&node, 1);
    EXPECT_EQ(node.GetFill(), 1024);
    node.Output(x.data(), 1024);
    // 1024 samples of (zeroed) history in front of the 1024 new ones.
    ASSERT_EQ(rec.blocks, std::vector<int32_t>{2048});
    EXPECT_EQ(std::vector<float>(rec.data.begin(), rec.data.begin() + 1024), std::vector<float>(1024, 0.0f));
    EXPECT_EQ(std::vector<float>(rec.data.begin() + 1024, rec.data.end()),
              std::vector<float>(x.begin(), x.begin() + 1024));
    // The fill is back at the history length after the step.
    EXPECT_EQ(node.GetFill(), 1024);
}

// ---------------------------------------------------------------- reset

TEST(NodeReset, FirstResetBuildsSubtreeLaterResetOnlyClears)
{
    // Reset(true) on the parent reaches the child: the first call builds and resets the child's
    // kernel once, and the second only clears the parent and resets the child again. The child's
    // fill equals its mem of 2.
    CopyNode parent(nullptr, "EDspParent", 8, 0, 8, 8, 1, 1);
    DiffNode child(&parent, 8, 2, 16, true);
    EXPECT_EQ(child.kernelBuilds, 0);
    parent.Reset(true);
    EXPECT_EQ(parent.builds, 1);
    EXPECT_EQ(child.kernelBuilds, 1);
    EXPECT_EQ(child.kernelResets, 1);
    parent.Reset(true);
    EXPECT_EQ(parent.builds, 1);
    EXPECT_EQ(parent.clears, 1);
    EXPECT_EQ(child.kernelBuilds, 1);
    EXPECT_EQ(child.kernelResets, 2);
    EXPECT_EQ(child.GetFill(), 2);
}

TEST(NodeReset, AllocatedParentDoesNotPretendANewChildIsBuilt)
{
    // The parent is already allocated before the child is added; a later Reset(true) must still
    // build the new child's kernel.
    CopyNode parent(nullptr, "EDspParent", 8, 0, 8, 8, 1, 1);
    parent.Reset(false);
    DiffNode late(&parent, 8, 2, 16, true);
    parent.Reset(true);
    EXPECT_EQ(late.kernelBuilds, 1);
    EXPECT_TRUE(late.IsAllocated());
}

TEST(NodeReset, FirstOutputPropagatesWhenAsked)
{
    CopyNode parent(nullptr, "EDspParent", 8, 0, 8, 8, 1, 1);
    DiffNode child(&parent, 8, 0, 8, true);
    // With first-reset propagation set, the reset triggered by the first Output reaches the child.
    parent.SetFirstResetPropagate(true);
    std::vector<float> x = Ramp(8);
    parent.Output(x.data(), 8);
    EXPECT_EQ(child.kernelBuilds, 1);
}

// ---------------------------------------------------------------- in-place

TEST(NodeInPlace, HistoryCarriesAcrossCallsOfAnySize)
{
    const int32_t mem = 3;
    // max = 64 + mem leaves room for the history in front of a full block.
    DiffNode node(nullptr, 64, mem, 64 + mem, false);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> len(1, 64);
    std::vector<float> x(5000);
    for (auto& v : x)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    std::vector<float> y = x;
    size_t pos = 0;
    while (pos < x.size()) {
        const int n = std::min<int>(len(rng), (int)(x.size() - pos));
        node.Output(y.data() + pos, n);
        pos += n;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        // The reference uses zero history before the start; exact equality holds because the same
        // single float subtraction is done.
        const float ref = x[i] - (i >= (size_t)mem ? x[i - mem] : 0.0f);
        ASSERT_EQ(y[i], ref) << i;
    }
}

TEST(NodeInPlace, KernelTakingHalfABlockPerStepLosesNothing)
{
    // Three forms of delivery: in place, to a child, into the caller's
    // output. Every sample comes out once, in order, with its own history.
    const int32_t mem = 2;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> len(1, 32);
    std::vector<float> x(2000);
    for (auto& v : x)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    std::vector<float> ref(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ref[i] = x[i] - (i >= (size_t)mem ? x[i - mem] : 0.0f);

    // Three delivery forms share the same kernel: inPlace writes back into y, parent forwards to a
    // Recorder, and second writes into z through the two-pointer form.
    HalfStepDiffNode inPlace(nullptr, 32, mem, 32 + mem, false);
    HalfStepDiffNode parent(nullptr, 32, mem, 32 + mem, true);
    Recorder rec(&parent, 1);
    HalfStepDiffNode second(nullptr, 32, mem, 32 + mem, false);
    // z starts at 99 so any sample left unwritten shows up.
    std::vector<float> y = x, z(x.size(), 99.0f);
    size_t pos = 0;
    int calls = 0;
    while (pos < x.size()) {
        const int n = std::min<int>(len(rng), (int)(x.size() - pos));
        ++calls;
        inPlace.Output(y.data() + pos, n);
        // parent and second each get a fresh copy of the piece, since in-place nodes overwrite
        // what they are given and x must stay intact for the reference.
        std::vector<float> block(x.begin() + (long)pos, x.begin() + (long)pos + n);
        parent.Output(block.data(), n);
        second.Output(block.data(), z.data() + pos, n);
        EXPECT_TRUE(second.GetOutputReady());
        // After every call only the history remains, which shows all offered samples were
        // processed within the call.
        EXPECT_EQ(inPlace.GetFill(), mem);
        pos += n;
    }
    // More than two kernel steps per Output on average shows the base class kept calling the
    // kernel until each piece was used up.
    EXPECT_GT(inPlace.steps, 2 * calls) << "the kernel ran in pieces";
    EXPECT_EQ(y, ref);
    EXPECT_EQ(rec.data, ref);
    EXPECT_EQ(z, ref);
}

TEST(NodeInPlace, DisabledNodeWithPropagationForwardsTheBlockUnchanged)
{
    // Disabled with propagation, the block goes to the child unchanged. Once enabled, the history
    // is still zero, so the first value is x[0] - 0 = 1 and the next is x[1] - x[0] = 1.
    DiffNode node(nullptr, 16, 1, 17, true, false);
    Recorder rec(&node, 1);
    std::vector<float> x = Ramp(16);
    node.Output(x.data(), 16);
    EXPECT_EQ(rec.data, x);
    node.SetEnable(true);
    node.Output(x.data(), 16);
    ASSERT_EQ(rec.data.size(), 32u);
    EXPECT_EQ(rec.data[16], 1.0f);  // x[0] - 0
    EXPECT_EQ(rec.data[17], 1.0f);  // x[1] - x[0]
}

TEST(NodeInPlace, CountZeroProcessesNothing)
{
    // Count 0 changes neither the fill nor the buffer.
    DiffNode node(nullptr, 16, 0, 16, false);
    std::vector<float> x = Ramp(16);
    node.Output(x.data(), 0);
    EXPECT_EQ(node.GetFill(), 0);
    EXPECT_EQ(x, Ramp(16));
}

TEST(NodeInPlace, ChecksOfTheOutputCall)
{
    // 17 exceeds the input length of 16, and a propagating node refuses the two-pointer form.
    DiffNode node(nullptr, 16, 0, 16, false);
    std::vector<float> x(64, 1.0f), y(64);
    try {
        node.Output(x.data(), 17);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspDiff[3] ERROR: Output() inSamples > _inBufferLen");
    }
    DiffNode prop(nullptr, 16, 0, 16, true);
    try {
        prop.Output(x.data(), y.data(), 16);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspDiff[3] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n");
    }
}

TEST(NodeInPlace, SecondFormWritesTheCallersOutputAndSetsReady)
{
    DiffNode node(nullptr, 16, 1, 17, false);
    std::vector<float> x = Ramp(16), y(16, -7.0f);
    // x stays untouched, and y = x[i] - x[i-1] of the ramp is 1 everywhere, with y[0] = 1 - 0.
    node.Output(x.data(), y.data(), 16);
    EXPECT_TRUE(node.GetOutputReady());
    EXPECT_EQ(x, Ramp(16));
    EXPECT_EQ(y[0], 1.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(y[i], 1.0f);
    // A zero-sample call clears the ready flag.
    node.Output(x.data(), y.data(), 0);
    EXPECT_FALSE(node.GetOutputReady());
    node.SetEnable(false);
    // Disabled, the caller's output buffer is left as it was.
    std::vector<float> z(16, -7.0f);
    node.Output(x.data(), z.data(), 16);
    EXPECT_EQ(z, std::vector<float>(16, -7.0f));
}

TEST(NodeInPlace, CheckBuffersLenAndSetBuffersLen)
{
    // Checks run against the current max of 32: 30 + 3 = 33 is refused and 29 + 3 is accepted. The
    // 1000 passed to SetBuffersLen does not raise that limit, and afterwards max is 24 + 8 = 32.
    DiffNode node(nullptr, 16, 0, 32, false);
    EXPECT_FALSE(node._CheckBuffersLen(0, 0));
    EXPECT_STREQ(node.GetMessage(),
                 "EDspDiff[3] ERROR in _CheckBuffersLen(): inBufLen must be > 0, memBufLen must be >= 0");
    EXPECT_FALSE(node._CheckBuffersLen(4, -1));
    EXPECT_FALSE(node._CheckBuffersLen(30, 3));
    EXPECT_STREQ(node.GetMessage(), "EDspDiff[3] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!");
    EXPECT_TRUE(node._CheckBuffersLen(29, 3));
    EXPECT_THROW(node.SetBuffersLen(30, 3, 1000, 1000), std::invalid_argument);
    node.SetBuffersLen(24, 8, 1000, 1000);
    EXPECT_EQ(node.GetInBufferLen(), 24);
    EXPECT_EQ(node.GetMemBufferLen(), 8);
    EXPECT_EQ(node.GetMaxBufferLen(), 32);
}

TEST(NodeInPlace, UpdateSizeResetsAndPropagates)
{
    // UpdateSize on a resets a's kernel and that of its child b.
    DiffNode a(nullptr, 16, 0, 16, true);
    DiffNode b(&a, 16, 0, 16, true);
    a.Reset(true);
    const int ra = a.kernelResets, rb = b.kernelResets;
    a.UpdateSize(16, true);
    EXPECT_EQ(a.kernelResets, ra + 1);
    EXPECT_EQ(b.kernelResets, rb + 1);
}

// ---------------------------------------------------------------- re-blocking

struct RebufferCase {
    // in caps each call, work is the delivered block length, and type is floats per sample.
    int32_t in, max, work, type;
};

class Rebuffer : public testing::TestWithParam<RebufferCase> {};

TEST_P(Rebuffer, RandomCallSizesReproduceTheInputExactly_FirstForm)
{
    const RebufferCase c = GetParam();
    // The first form propagates, so children receive work-sized blocks.
    NegRebuffer node(nullptr, 1, "EDspRebuf", true, c.in, c.max, c.work, true, c.type);
    Recorder rec(&node, c.type);
    std::mt19937 rng(c.in * 31 + c.work);
    std::uniform_int_distribution<int> len(1, c.in);
    const size_t total = 40 * (size_t)std::max(c.in, c.work);
    std::vector<float> x(total * c.type);
    for (auto& v : x)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    size_t pos = 0;
    while (pos < total) {
        const int n = std::min<int>(len(rng), (int)(total - pos));
        node.Output(x.data() + pos * c.type, n);
        pos += n;
    }
    // Every delivered block is exactly work samples long.
    for (int32_t b : rec.blocks)
        ASSERT_EQ(b, c.work);
    // Up to 2 × max(in, work) samples may still be held back at the end. What was delivered must
    // be an exact negated prefix of the input.
    ASSERT_GE(rec.data.size(), (total - 2 * (size_t)std::max(c.in, c.work)) * c.type);
    for (size_t i = 0; i < rec.data.size(); ++i)
        ASSERT_EQ(rec.data[i], -x[i]) << i;
}

TEST_P(Rebuffer, RandomCallSizesReproduceTheInputExactly_SecondForm)
{
    const RebufferCase c = GetParam();
    NegRebuffer node(nullptr, 1, "EDspRebuf", true, c.in, c.max, c.work, false, c.type);
    std::mt19937 rng(c.in * 7 + c.work);
    std::uniform_int_distribution<int> len(1, c.in);
    const size_t total = 40 * (size_t)std::max(c.in, c.work);
    std::vector<float> x(total * c.type), got;
    for (auto& v : x)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    // One guard float sits past GetMaxOutputLen samples; it must survive every call, showing the
    // node never writes beyond that length.
    std::vector<float> out((size_t)node.GetMaxOutputLen() * c.type + 1, 0.0f);
    const float guard = 12345.0f;
    size_t pos = 0;
    while (pos < total) {
        const int n = std::min<int>(len(rng), (int)(total - pos));
        out.back() = guard;
        node.Output(x.data() + pos * c.type, out.data(), n);
        ASSERT_EQ(out.back(), guard);
        if (node.GetOutputReady()) {
            // Ready output comes in whole work blocks, and output that is not ready has length 0.
            ASSERT_EQ(node.GetOutBufferLen() % c.work, 0);
            got.insert(got.end(), out.begin(), out.begin() + (size_t)node.GetOutBufferLen() * c.type);
        } else {
            ASSERT_EQ(node.GetOutBufferLen(), 0);
        }
        pos += n;
    }
    ASSERT_GE(got.size(), (total - 2 * (size_t)std::max(c.in, c.work)) * c.type);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], -x[i]) << i;
}

// Covers shrinking, growing and equal block sizes, real and complex samples, and a small odd 3/7
// case.
INSTANTIATE_TEST_SUITE_P(Table, Rebuffer,
                         testing::Values(RebufferCase{1984, 1984, 1536, 2}, RebufferCase{1536, 1984, 1984, 2},
                                         RebufferCase{1984, 2000, 2000, 2}, RebufferCase{1984, 2000, 2000, 1},
                                         RebufferCase{2048, 2048, 256, 2}, RebufferCase{256, 2048, 2048, 1},
                                         RebufferCase{1536, 1536, 1536, 2}, RebufferCase{3, 7, 7, 1}));

TEST(Rebuffer, From1536To1984DeliversOnTheSecondInputAndWaitsAtExactlyOneBlock)
{
    // in 1536, max and work 1984, propagating, complex by default. The first 1536 samples do not
    // make a block; the second call gives 3072, which delivers one 1984 block and leaves 1088.
    CKalvexDspBufferInPlace node(nullptr, 1, "rebufferOut", true, 1536, 1984, 1984, true);
    Recorder rec(&node);
    std::vector<float> x = Ramp(2 * 1536 * 31);
    node.Output(x.data(), 1536);
    EXPECT_TRUE(rec.blocks.empty());
    EXPECT_EQ(node.GetWorkFill(), 1536);
    node.Output(x.data() + 2 * 1536, 1536);
    EXPECT_EQ(rec.blocks, std::vector<int32_t>{1984});
    EXPECT_EQ(node.GetWorkFill(), 1088);
    for (int k = 2; k < 31; ++k)
        node.Output(x.data() + 2 * 1536 * k, 1536);
    // 31 x 1536 = 24 x 1984: the last complete block waits for more input.
    EXPECT_EQ(rec.blocks.size(), 23u);
    EXPECT_EQ(node.GetWorkFill(), 1984);
    std::vector<float> y = Ramp(2 * 1536);
    node.Output(y.data(), 1536);
    EXPECT_EQ(rec.blocks.size(), 24u);
    EXPECT_EQ(std::vector<float>(rec.data.begin(), rec.data.end()), std::vector<float>(x.begin(), x.begin() + 2 * 24 * 1984));
}

TEST(Rebuffer, CountBelowOneRunsNothingNew)
{
    CKalvexDspBufferInPlace node(nullptr, 1, "EDspRebuf", true, 16, 16, 8, true, 1);
    Recorder rec(&node, 1);
    std::vector<float> x = Ramp(16);
    node.Output(x.data(), 10);
    // A zero count with a null pointer adds nothing. After 10 samples no block has gone out; 6
    // more bring two 8-sample blocks covering all 16 in order.
    node.Output(nullptr, 0);
    EXPECT_TRUE(rec.blocks.empty());
    node.Output(x.data() + 10, 6);
    EXPECT_EQ(rec.blocks, (std::vector<int32_t>{8, 8}));
    EXPECT_EQ(rec.data, x);
}

TEST(Rebuffer, WrongFormAndTooManySamplesThrow)
{
    CKalvexDspBufferInPlace prop(nullptr, 1, "EDspRebuf", true, 16, 16, 8, true, 1);
    CKalvexDspBufferInPlace noprop(nullptr, 1, "EDspRebuf", true, 16, 16, 8, false, 1);
    std::vector<float> x(64), y(64);
    try {
        // Each form is refused on a node with the other propagation setting.
        noprop.Output(x.data(), 16);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspRebuf[1] ERROR: don't call this Output(...) function if _bPropagateOutput is false\n");
    }
    EXPECT_THROW(prop.Output(x.data(), y.data(), 16), std::invalid_argument);
    // More than the 16-sample input length throws in either form.
    EXPECT_THROW(prop.Output(x.data(), 17), std::invalid_argument);
    EXPECT_THROW(noprop.Output(x.data(), y.data(), 17), std::invalid_argument);
}

TEST(Rebuffer, DisabledNodeForwardsFirstFormAndLeavesSecondFormOutputAlone)
{
    CKalvexDspBufferInPlace prop(nullptr, 1, "EDspRebuf", false, 16, 16, 8, true, 1);
    Recorder rec(&prop, 1);
    std::vector<float> x = Ramp(16);
    prop.Output(x.data(), 5);
    // Disabled, the first form forwards the 5 samples at their own size without re-blocking. The
    // second form leaves y untouched and is not ready.
    EXPECT_EQ(rec.blocks, std::vector<int32_t>{5});
    CKalvexDspBufferInPlace noprop(nullptr, 1, "EDspRebuf", false, 16, 16, 8, false, 1);
    std::vector<float> y(16, 3.0f);
    noprop.Output(x.data(), y.data(), 16);
    EXPECT_EQ(y, std::vector<float>(16, 3.0f));
    EXPECT_FALSE(noprop.GetOutputReady());
}

struct BadRebuffer {
    int32_t in, max, work;
    const char* text;
};

class RebufferConstruction : public testing::TestWithParam<BadRebuffer> {};

TEST_P(RebufferConstruction, InvalidSettingsAreRefused)
{
    const BadRebuffer& c = GetParam();
    std::unique_ptr<CKalvexDspBufferInPlace> node;
    const std::string out = Printed(
        [&] { node = std::make_unique<CKalvexDspBufferInPlace>(nullptr, 4, "EDspRebuf", true, c.in, c.max, c.work, true); });
    // The constructor prints the exception, and the node stays inert: one sample yields no block
    // and no throw.
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_NE(out.find("EDspRebuf[4] exception: "), std::string::npos) << out;
    Recorder rec(node.get());
    std::vector<float> x(4096);
    Printed([&] { EXPECT_NO_THROW(node->Output(x.data(), 1)); });
    EXPECT_TRUE(rec.blocks.empty());
}

// Cases, in order: work > max; in > max; work 0; in 0; max 0.
INSTANTIATE_TEST_SUITE_P(
    Table, RebufferConstruction,
    testing::Values(
        BadRebuffer{1536, 1536, 1984, "EDspRebuf[4] ERROR in CheckOutBufferLen(): outBufLen must be < maxBufLen\n"},
        BadRebuffer{1984, 1536, 1536, "EDspRebuf[4] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!"},
        BadRebuffer{16, 16, 0, "EDspRebuf[4] ERROR: outBufLen must be > 0 and <= 16"},
        BadRebuffer{0, 16, 8, "EDspRebuf[4] ERROR in _CheckBuffersLen(): inBufLen must be > 0, memBufLen must be >= 0"},
        BadRebuffer{16, 0, 8, "EDspRebuf[4] ERROR in _CheckBuffersLen(): inBufLen must be > 0, maxBufLen must be > 0"}));

// ---------------------------------------------------------------- container

struct ContainerCase {
    int32_t outer, inner;
};

class Container : public testing::TestWithParam<ContainerCase> {};

TEST_P(Container, ThirdFormReblocksThroughTheInnerLengthExactly)
{
    const ContainerCase c = GetParam();
    TestContainer node(nullptr, 2, true, c.outer, c.inner);
    node.SetPropagateOutput(false);
    // The name is fixed by the class, not by the arguments.
    EXPECT_STREQ(node.GetName(), "EDspWFmDem");
    std::mt19937 rng(c.outer + c.inner);
    std::uniform_int_distribution<int> len(1, c.outer);
    const size_t total = 60 * (size_t)c.outer;
    std::vector<float> x(2 * total), main, aux;
    for (auto& v : x)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    // Capacity is in samples, times two floats for complex.
    std::vector<float> out(2 * (size_t)node.GetOutputCapacity()), auxOut(out.size());
    size_t pos = 0;
    while (pos < total) {
        const int n = std::min<int>(len(rng), (int)(total - pos));
        node.Output(x.data() + 2 * pos, out.data(), auxOut.data(), n);
        ASSERT_LE(node.GetOutBufferLen(), node.GetOutputCapacity());
        // Ready means nonzero output. Output comes in whole outer blocks, and aux always matches
        // main in length.
        ASSERT_EQ(node.GetOutputReady(), node.GetOutBufferLen() > 0);
        ASSERT_EQ(node.GetOutBufferLen() % c.outer, 0);
        ASSERT_EQ(node.GetAuxOutBufferLen(), node.GetOutBufferLen());
        main.insert(main.end(), out.begin(), out.begin() + 2 * node.GetOutBufferLen());
        aux.insert(aux.end(), auxOut.begin(), auxOut.begin() + 2 * node.GetAuxOutBufferLen());
        pos += n;
    }
    // Up to 2 × (outer + inner) samples may still sit in the re-blockers at the end.
    ASSERT_GE(main.size(), 2 * (total - 2 * (size_t)(c.outer + c.inner)));
    for (size_t i = 0; i < main.size(); ++i) {
        ASSERT_EQ(main[i], -x[i]) << i;
        ASSERT_EQ(aux[i], 2.0f * x[i]) << i;
    }
}

TEST_P(Container, FirstFormHandsEveryOuterBlockToTheChildsInOrder)
{
    const ContainerCase c = GetParam();
    TestContainer node(nullptr, 2, true, c.outer, c.inner);
    node.SetPropagateOutput(true);
    Recorder r1(&node), r2(&node);
    std::vector<float> x = Ramp(2 * 40 * (size_t)c.outer);
    for (int k = 0; k < 40; ++k)
        node.Output(x.data() + 2 * (size_t)k * c.outer, c.outer);
    // 40 outer blocks go in, and up to three may still be held back.
    ASSERT_GE(r1.blocks.size(), 37u);
    for (int32_t b : r1.blocks)
        EXPECT_EQ(b, c.outer);
    // Both children receive identical data.
    EXPECT_EQ(r1.data, r2.data);
    for (size_t i = 0; i < r1.data.size(); ++i)
        ASSERT_EQ(r1.data[i], -x[i]);
}

INSTANTIATE_TEST_SUITE_P(Table, Container,
                         testing::Values(ContainerCase{1984, 1536}, ContainerCase{1984, 256}, ContainerCase{256, 1984},
                                         ContainerCase{1984, 1984}));

TEST(Container, DefaultLengthsAndOutputCapacity)
{
    TestContainer node(nullptr, 2, true);
    EXPECT_EQ(node.GetInBufferLen(), 1984);
    EXPECT_EQ(node.GetMaxBufferLen(), 1984);
    EXPECT_FALSE(node.GetPropagateOutput());
    // Capacity 3968 = 2 × 1984 samples. The inner length defaults to 1536, the input re-blocker's
    // work length.
    EXPECT_EQ(node.GetOutputCapacity(), 3968);
    EXPECT_STREQ(node.RebufferIn().GetName(), "rebufferIn");
    EXPECT_EQ(node.RebufferIn().GetWorkBufLen(), 1536);
    EXPECT_EQ(node.RebufferOut().GetWorkBufLen(), 1984);
    EXPECT_STREQ(node.RebufferOutAux().GetName(), "rebufferOutAux");
}

TEST(Container, ChecksOfTheOutputCall)
{
    TestContainer node(nullptr, 2, true);
    std::vector<float> x(2 * 4096), y(2 * 4096), z(2 * 4096);
    try {
        node.Output(x.data(), 1984);
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The first form needs propagation, and 1985 exceeds 1984 for both other forms. Disabled,
        // the caller's output stays untouched.
        EXPECT_STREQ(e.what(), "EDspWFmDem[2] ERROR: don't call this Output(...) function if _bPropagateOutput is false\n");
    }
    EXPECT_THROW(node.Output(x.data(), y.data(), 1985), std::invalid_argument);
    EXPECT_THROW(node.Output(x.data(), y.data(), z.data(), 1985), std::invalid_argument);
    node.SetEnable(false);
    std::vector<float> w(2 * 4096, 5.0f);
    node.Output(x.data(), w.data(), z.data(), 1984);
    EXPECT_EQ(w, std::vector<float>(2 * 4096, 5.0f));
}

TEST(Container, ResetClearsTheReblockers)
{
    TestContainer node(nullptr, 2, true);
    std::vector<float> x = Ramp(2 * 1984), y(2 * 4096);
    node.Output(x.data(), y.data(), 1984);
    // One 1984-sample call leaves samples in the re-blockers; Reset(false) must empty all three.
    EXPECT_GT(node.RebufferIn().GetWorkFill() + node.RebufferOut().GetWorkFill(), 0);
    node.Reset(false);
    EXPECT_EQ(node.RebufferIn().GetWorkFill(), 0);
    EXPECT_EQ(node.RebufferOut().GetWorkFill(), 0);
    EXPECT_EQ(node.RebufferOutAux().GetWorkFill(), 0);
}

// ---------------------------------------------------------------- sample thread

TEST(NodeThread, OutputRunsTheSampleThreadWithDenormalsFlushed)
{
    bool flushed = false;
    // Floating-point modes are per thread, so this runs on its own thread and leaves other tests
    // unaffected.
    std::thread t([&] {
        CopyNode node(nullptr, "EDspBase", 4, 0, 4, 4, 1, 1);
        std::vector<float> x(4, 1.0f);
        node.Output(x.data(), 4);
        // volatile keeps the product from being folded at compile time. 1e-30 × 1e-10 = 1e-40 is
        // below the smallest normal float, so it becomes 0 only if Output set flush-to-zero on
        // this thread.
        volatile float tiny = 1e-30f;
        volatile float scale = 1e-10f;
        const float r = tiny * scale; // 1e-40 is denormal in single precision
        flushed = (r == 0.0f);
    });
    t.join();
    EXPECT_TRUE(flushed);
}
