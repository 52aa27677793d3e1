// The output device lost while a stream plays (a sound server restarted, a
// device unplugged): the stream stalls where it was heard and, once a device
// opens again, goes on from exactly there, with nothing skipped. Every output
// frame carries its source frame's index, so the disk driver's files show
// which frames were heard, in which order.
#include "fixtures.h"

#include "../src/engine_stats.h"

using namespace fixtures;

namespace {

constexpr int kRate = 44100;
constexpr int kIndexBits = 14;
constexpr int16_t kIndexBase = 1000; // keeps every frame of the signal away from silence
constexpr QWORD kBytesPerFrame = 4;
constexpr size_t kDeviceQueueBound = 3 * 2048; // frames a lost device may take with it: about two of its buffers

void writeIndexedWav(const fs::path &path, double seconds)
{
    const auto frames = size_t(seconds * kRate);
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        samples[2 * i] = int16_t(kIndexBase + (i & ((1u << kIndexBits) - 1)));
        samples[2 * i + 1] = int16_t(kIndexBase + (i >> kIndexBits));
    }
    writeSamples(path, samples, kRate, 2);
}

// The source frame indices of a capture's sounding frames, in output order.
std::vector<size_t> heardIndices(const fs::path &capture)
{
    CapturedOutput output(capture);
    output.read(0);
    std::vector<size_t> indices;
    for (size_t i = 0; i < output.left.samples.size(); ++i) {
        const int low = output.left.samples[i] - kIndexBase;
        const int high = output.right.samples[i] - kIndexBase;
        if (output.left.samples[i] != 0 || output.right.samples[i] != 0)
            indices.push_back(size_t(low) | size_t(high) << kIndexBits);
    }
    return indices;
}

bool consecutive(const std::vector<size_t> &indices)
{
    for (size_t i = 1; i < indices.size(); ++i)
        if (indices[i] != indices[i - 1] + 1)
            return false;
    return true;
}

class OutputLoss : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ASSERT_TRUE(BASS_Init(-1, kRate, 0, nullptr, nullptr));
        // The first device opens on the engine thread; nothing may change the
        // environment SDL reads while it does.
        ASSERT_TRUE(waitFor([] { return engine::outputDeviceOpen(); }, 5));
    }

    // The device goes away; no other can open until allowOutputInto.
    static void loseOutput()
    {
        engine::refuseOutput(true);
        ASSERT_TRUE(waitFor([] { return !engine::outputDeviceOpen(); }, 5));
    }

    // The next device writes into `capture`. SDL reads the file name when it
    // opens a device, which no thread does while output is refused.
    static void allowOutputInto(const fs::path &capture)
    {
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        engine::refuseOutput(false);
    }

    // Waits for a few more attempts to open a device and checks that the stream
    // stalled at `held` bytes meanwhile.
    static void expectStalledAt(HSTREAM stream, QWORD held)
    {
        const uint64_t attempts = engine::outputOpenAttempts();
        ASSERT_TRUE(waitFor([&] { return engine::outputOpenAttempts() >= attempts + 2; }, 5));
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STALLED));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
        EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
    }

    // A fresh device writing into "before.raw", and an indexed tone of `seconds`
    // playing into it past 1/`part` of its length; 0, with the failure told, otherwise.
    HSTREAM playIndexedPast(const std::string &name, double seconds, int part)
    {
        loseOutput();
        allowOutputInto(folder / "before.raw");
        writeIndexedWav(folder / name, seconds);
        const HSTREAM stream = BASS_StreamCreateFile(0, (folder / name).c_str(), 0, 0, 0);
        if (stream == 0) {
            ADD_FAILURE() << "no stream for " << name;
            return 0;
        }
        const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        if (!BASS_ChannelPlay(stream, 0) ||
            !waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > length / part; }, 10)) {
            ADD_FAILURE() << name << " did not play past 1/" << part << " of its length";
            BASS_StreamFree(stream);
            return 0;
        }
        return stream;
    }

    TempFolder folder;
};

TEST_F(OutputLoss, PlayingStreamStallsWhereItWasHeardAndGoesOnFromThere)
{
    const HSTREAM stream = playIndexedPast("a.wav", 2.5, 3);
    ASSERT_NE(stream, 0u);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);

    loseOutput();
    const QWORD held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    expectStalledAt(stream, held);
    allowOutputInto(folder / "after.raw");
    ASSERT_TRUE(playToEnd(stream, 10));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);

    const std::vector<size_t> before = heardIndices(folder / "before.raw");
    const std::vector<size_t> after = heardIndices(folder / "after.raw");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.front(), 0u);
    EXPECT_TRUE(consecutive(before));
    EXPECT_TRUE(consecutive(after));
    // Sound resumes at the frame last heard: nothing skipped, and no more played
    // twice than the lost device had queued.
    EXPECT_EQ(after.front(), held / kBytesPerFrame);
    EXPECT_LE(after.front(), before.back() + 1);
    EXPECT_LT(before.back() - after.front(), kDeviceQueueBound);
    EXPECT_EQ(after.back(), length / kBytesPerFrame - 1);
    BASS_StreamFree(stream);
}

// What the user does while nothing can be heard still counts: a seek moves the
// stalled stream, a pause keeps it paused when the device is back.
TEST_F(OutputLoss, SeekAndPauseDuringTheStallAreKept)
{
    const HSTREAM stream = playIndexedPast("b.wav", 2.0, 4);
    ASSERT_NE(stream, 0u);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);

    loseOutput();
    const QWORD target = length / 2 / kBytesPerFrame * kBytesPerFrame;
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
    expectStalledAt(stream, target);
    ASSERT_TRUE(BASS_ChannelPause(stream));
    allowOutputInto(folder / "after.raw");
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    ASSERT_TRUE(playToEnd(stream, 10));

    const std::vector<size_t> after = heardIndices(folder / "after.raw");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), target / kBytesPerFrame);
    EXPECT_TRUE(consecutive(after));
    EXPECT_EQ(after.back(), length / kBytesPerFrame - 1);
    BASS_StreamFree(stream);
}

} // namespace
