// The tick with the real engine: a stream playing a loud-left, quiet-right file moves
// the left needle higher than the right and the LCD counts the seconds; a paused stream
// leaves both needles at rest; a stream of more than 2 GiB keeps its true length on the
// LCD and the bar.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "app/player_state.h"
#include "audio_engine.h"
#include "display/displays.h"
#include "display/tests/display_test_support.h"
#include "platform/toolkit.h"
#include "tests/lib/test_sound.h"

namespace {

constexpr int kSampleRate = 44100;

QImage expectedLcd(const std::string &elapsed, const std::string &length, const char *counter)
{
    return textsOver(skinImage(SkinImage::LcdBackground),
                     {{{45, 24}, QString::fromUtf8("таймер:  ") + QString::fromStdString(elapsed)},
                      {{160, 24}, QString::fromUtf8("время:  ") + QString::fromStdString(length)},
                      {{280, 24}, QString::fromUtf8(counter)}});
}

// A canonical 16-bit stereo WAV header claiming dataBytes, the data left as a hole.
bool writeSparseWav(const std::string &path, uint32_t dataBytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    auto le32 = [&](uint32_t value) {
        const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                        uint8_t(value >> 24)};
        std::fwrite(bytes, 1, 4, file);
    };
    auto le16 = [&](uint16_t value) {
        const unsigned char bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
        std::fwrite(bytes, 1, 2, file);
    };
    std::fwrite("RIFF", 1, 4, file);
    le32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    le32(16);
    le16(1);
    le16(2);
    le32(kSampleRate);
    le32(kSampleRate * 4);
    le16(4);
    le16(16);
    std::fwrite("data", 1, 4, file);
    le32(dataBytes);
    const bool headerWritten = std::ftell(file) == 44;
    const bool closed = std::fclose(file) == 0;
    return headerWritten && closed && truncate(path.c_str(), off_t{44} + dataBytes) == 0;
}

class LiveDisplay : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(BASS_Init(-1, kSampleRate, 0, nullptr, nullptr), 0); }
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        playlistBoxClear();
        player.darkFaceOffset = 1000;
    }
    void TearDown() override
    {
        BASS_StreamFree(player.stream);
        player.stream = 0;
    }
    std::string pathOf(const char *name) const { return folder.filePath(name).toStdString(); }
    QTemporaryDir folder;
};

TEST_F(LiveDisplay, LoudLeftQuietRightSwingsTheLeftNeedleAndCountsSeconds)
{
    const std::string path = pathOf("loud left.wav");
    ASSERT_TRUE(test_kit::writeToneWav(path, {440, 4.0, kSampleRate, 2, 0.9, 0.03}));
    player.stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(player.stream, 0u);
    ASSERT_NE(BASS_ChannelPlay(player.stream, 0), 0);

    int activeTicks = 0, leftHigher = 0, previousElapsed = 0;
    NeedleTip lastLeft{0, 0};
    // Ticks at the timer's pace until a second has been heard (bounded for a loaded machine).
    for (int tick = 0; tick < 300 && (player.elapsedSeconds < 1 || activeTicks < 30); ++tick) {
        QThread::msleep(35);
        const bool active = BASS_ChannelIsActive(player.stream) != 0;
        displayTick();
        EXPECT_GE(player.elapsedSeconds, previousElapsed);
        previousElapsed = player.elapsedSeconds;
        if (!active || player.leftNeedleX == 5)
            continue;
        ++activeTicks;
        lastLeft = {player.leftNeedleX, player.leftNeedleLift};
        if (player.leftNeedleX > player.rightNeedleX + 20 && player.leftNeedleLift > player.rightNeedleLift)
            ++leftHigher;
    }
    ASSERT_GE(activeTicks, 10);
    EXPECT_GE(leftHigher, activeTicks * 9 / 10);
    EXPECT_GE(player.elapsedSeconds, 1);
    // A 0.9 peak scales to about 81: far up the arc, while the quiet right lies at rest.
    EXPECT_GE(lastLeft.x, 60);
    EXPECT_EQ(player.rightNeedleX, 5);
    EXPECT_EQ(player.lengthBytes, int64_t{4 * kSampleRate * 4});
    EXPECT_EQ(canvas(Canvas::LeftMeterCanvas).pixel(lastLeft.x, 40 - lastLeft.lift) & 0xFFFFFFu, 0xFFFFFFu);

    const std::string elapsed = elapsedReading(player.elapsedSeconds);
    EXPECT_EQ(differingPixels(canvas(Canvas::LcdCanvas), expectedLcd(elapsed, "0:04", "0/0")), 0) << elapsed;
}

// Paused, the stream is still active, so its level is read on every tick: nothing is
// heard, and both needles fall to rest and stay there until it plays again.
TEST_F(LiveDisplay, APausedStreamLeavesBothNeedlesAtRest)
{
    const std::string path = pathOf("loud both.wav");
    ASSERT_TRUE(test_kit::writeToneWav(path, {440, 6.0, kSampleRate, 2, 0.8, 0.6}));
    player.stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(player.stream, 0u);
    ASSERT_NE(BASS_ChannelPlay(player.stream, 0), 0);
    const auto bothSwing = [] { return player.leftNeedleX > 20 && player.rightNeedleX > 20; };
    const auto bothAtRest = [] {
        return player.leftNeedleX == 5 && player.leftNeedleLift == 5 && player.rightNeedleX == 5 &&
               player.rightNeedleLift == 5;
    };
    for (int tick = 0; tick < 300 && !bothSwing(); ++tick) {
        QThread::msleep(35);
        displayTick();
    }
    ASSERT_TRUE(bothSwing()) << player.leftNeedleX << ", " << player.rightNeedleX;
    const NeedleTip swungLeft{player.leftNeedleX, player.leftNeedleLift};
    const NeedleTip swungRight{player.rightNeedleX, player.rightNeedleLift};

    ASSERT_NE(BASS_ChannelPause(player.stream), 0);
    // What the device had already taken may still sound for a moment; then rest, tick after tick.
    constexpr int ticksAtRestWanted = 30;
    int ticksAtRest = 0, ticks = 0;
    for (; ticks < 300 && ticksAtRest < ticksAtRestWanted; ++ticks) {
        QThread::msleep(35);
        displayTick();
        ASSERT_EQ(BASS_ChannelIsActive(player.stream), DWORD(BASS_ACTIVE_PAUSED));
        ticksAtRest = bothAtRest() ? ticksAtRest + 1 : 0;
    }
    ASSERT_EQ(ticksAtRest, ticksAtRestWanted) << "needles at " << player.leftNeedleX << "," << player.leftNeedleLift
                                              << " and " << player.rightNeedleX << "," << player.rightNeedleLift;
    EXPECT_LE(ticks - ticksAtRest, 15) << "ticks before the needles came to rest";

    // The canvases show it: the tip at (5, 35), nothing left where the needles stood.
    const struct {
        Canvas meter;
        NeedleTip swung;
    } meters[] = {{Canvas::LeftMeterCanvas, swungLeft}, {Canvas::RightMeterCanvas, swungRight}};
    for (const auto &meter : meters) {
        SCOPED_TRACE(int(meter.meter));
        const QImage &shown = canvas(meter.meter);
        EXPECT_EQ(shown.pixel(5, 35) & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_EQ(shown.pixel(meter.swung.x, 40 - meter.swung.lift) & 0xFFFFFFu,
                  skinImage(SkinImage::MeterFaceLit).pixel(meter.swung.x, 40 - meter.swung.lift) & 0xFFFFFFu);
    }

    ASSERT_NE(BASS_ChannelPlay(player.stream, 0), 0);
    for (int tick = 0; tick < 300 && !bothSwing(); ++tick) {
        QThread::msleep(35);
        displayTick();
    }
    EXPECT_TRUE(bothSwing()) << "resumed, the needles swing again";
}

TEST_F(LiveDisplay, StreamOfMoreThan2GiBShowsItsTrueLengthAndFillsTheBar)
{
    const std::string path = pathOf("long.wav");
    constexpr uint32_t dataBytes = 3000000000u; // 17006.8 s of CD audio, 4:43:27
    ASSERT_TRUE(writeSparseWav(path, dataBytes));
    player.stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(player.stream, 0u);
    ASSERT_NE(BASS_ChannelSetPosition(player.stream, dataBytes / 2, BASS_POS_BYTE), 0);
    displayTick();
    EXPECT_EQ(player.lengthBytes, int64_t{dataBytes});
    EXPECT_EQ(player.elapsedSeconds, 8503);
    EXPECT_EQ(differingPixels(canvas(Canvas::LcdCanvas), expectedLcd("141:43", "283:27", "0/0")), 0);
    const QImage &bar = canvas(Canvas::ProgressCanvas);
    EXPECT_EQ(bar.pixel(168, 1) & 0xFFFFFFu, 0xE76411u); // 8503 * 340 / 17007 = 169.99: 169 pixels
    EXPECT_EQ(bar.pixel(169, 1) & 0xFFFFFFu, 0x191919u);
}

TEST_F(LiveDisplay, NoStreamReadsZeroesAndLeavesTheBarGrey)
{
    player.stream = 0;
    player.leftNeedleX = player.leftNeedleLift = 3;
    displayTick();
    EXPECT_EQ(player.elapsedSeconds, -1);
    EXPECT_EQ(player.lengthBytes, -1);
    EXPECT_EQ(player.leftNeedleX, 3);
    EXPECT_EQ(differingPixels(canvas(Canvas::LcdCanvas), expectedLcd("0:00", "0:00", "0/0")), 0);
    for (int x = 0; x < 340; ++x)
        EXPECT_EQ(canvas(Canvas::ProgressCanvas).pixel(x, 0) & 0xFFFFFFu, 0x191919u);
}

} // namespace
