// The output device closes when nothing has played for a while and reopens
// when a stream is played; streams carry on across it as if it had stayed open.
#include "fixtures.h"

#include "../src/engine_stats.h"

using namespace fixtures;

namespace {

// Passed to engine::setOutputIdleGrace once for the whole suite, so each test sees the device
// close about a tenth of a second after playing stops, far inside the ten-second wait.
constexpr double kShortGraceSeconds = 0.1;
constexpr double kCloseTimeoutSeconds = 10.0;

class OutputIdle : public ::testing::Test {
protected:
    // Runs once before any test in the suite. The driver choice is set before BASS_Init so that it
    // is already in place when the engine opens its first device.
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        engine::setOutputIdleGrace(kShortGraceSeconds);
    }

    // Polls until the engine reports no open device; it returns false if the device is still open
    // after kCloseTimeoutSeconds.
    static bool waitForClosed()
    {
        return waitFor([] { return !engine::outputDeviceOpen(); }, kCloseTimeoutSeconds);
    }

    // Callers assert on the handle, because creation returns 0 on failure.
    HSTREAM openTone(const std::string &name, double seconds)
    {
        const fs::path path = folder / name;
        writeWav(path, Tone{440, seconds});
        return BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    }

    TempFolder folder;
};

TEST_F(OutputIdle, ClosesWhenNothingPlaysAndReopensOnPlay)
{
    const HSTREAM stream = openTone("a.wav", 0.4);
    ASSERT_NE(stream, 0u);
    // The stream exists but has not been played, so the device closes here. The play below then
    // has to reopen it.
    ASSERT_TRUE(waitForClosed());
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    EXPECT_TRUE(waitFor([] { return engine::outputDeviceOpen(); }, 2));
    ASSERT_TRUE(playToEnd(stream, 10));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    engine::StreamStats stats;
    ASSERT_TRUE(engine::streamStats(stream, &stats));
    // The close that follows is checked only once the stream reports drained.
    EXPECT_TRUE(stats.drained);
    EXPECT_TRUE(waitForClosed());
    BASS_StreamFree(stream);
}

TEST_F(OutputIdle, StaysOpenWhilePlayingEvenPastTheGrace)
{
    const HSTREAM stream = openTone("long.wav", 1.0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    ASSERT_TRUE(waitFor([] { return engine::outputDeviceOpen(); }, 2));
    // Stays true only if every poll that saw the stream not stopped also saw an open device. The
    // tone lasts ten times the grace, so a close while playing would be caught.
    bool alwaysOpen = true;
    ASSERT_TRUE(waitFor(
        [&] {
            const bool active = BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED;
            alwaysOpen = alwaysOpen && (!active || engine::outputDeviceOpen());
            return !active;
        },
        10));
    EXPECT_TRUE(alwaysOpen);
    BASS_StreamFree(stream);
}

TEST_F(OutputIdle, PausedStreamKeepsItsPositionAcrossTheClosingAndResumes)
{
    const HSTREAM stream = openTone("paused.wav", 1.0);
    ASSERT_NE(stream, 0u);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    // Waiting past a fifth of the length makes the paused position lie strictly between the start
    // and the end.
    ASSERT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > length / 5; }, 10));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    ASSERT_TRUE(waitForClosed());
    // This is read after the close, so it shows the position outlived the device.
    const QWORD paused = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GT(paused, 0u);
    EXPECT_LT(paused, length);
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    // Compared with GE rather than EQ, since playback may already have moved on when the position
    // is read.
    EXPECT_GE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), paused);
    ASSERT_TRUE(playToEnd(stream, 10));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);
    BASS_StreamFree(stream);
}

// A reopen that fails (the sound server gone while the device was closed)
// leaves the stream stalled at its start, never ended, until a device opens.
TEST_F(OutputIdle, FailedReopenStallsUntilADeviceOpens)
{
    const HSTREAM stream = openTone("refused.wav", 0.3);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(waitForClosed());
    // Refusal starts while the device is closed, so every reopen that play triggers fails.
    engine::refuseOutput(true);
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    const uint64_t attempts = engine::outputOpenAttempts();
    // Three further attempts show the engine keeps retrying, and the stream is not ended.
    ASSERT_TRUE(waitFor([&] { return engine::outputOpenAttempts() >= attempts + 3; }, 10));
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STALLED));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    engine::refuseOutput(false);
    ASSERT_TRUE(playToEnd(stream, 10));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    BASS_StreamFree(stream);
}

} // namespace
