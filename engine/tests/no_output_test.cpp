// With no output device at all, the engine still starts and decodes; a stream
// that plays is stalled where it stands while the engine keeps trying, calmly,
// to open a device.
#include "fixtures.h"

#include "../src/engine_stats.h"

using namespace fixtures;

TEST(NoOutput, StreamsAreMadeAndStallInPlaceWhileNoDeviceOpens)
{
    TempFolder folder;
    writeWav(folder / "a.wav", Tone{});
    const std::string path = (folder / "a.wav").string();
    EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0), 0u); // before any init
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(44100 * 4));

    const auto playCalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - playCalled, std::chrono::milliseconds(20));
    const uint64_t attemptsBefore = engine::outputOpenAttempts();
    const auto retriesFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return engine::outputOpenAttempts() >= attemptsBefore + 3; }, 10));
    // Retried every few hundred milliseconds, not in a busy loop.
    EXPECT_GT(std::chrono::steady_clock::now() - retriesFrom, std::chrono::milliseconds(400));
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STALLED));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);

    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(BASS_StreamFree(stream));
    EXPECT_EQ(BASS_ChannelIsActive(0), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_FALSE(BASS_ChannelPlay(stream, 0));
}
