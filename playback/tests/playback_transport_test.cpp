// Track start, pause, seek and the automatic advance on real sound: the files
// play through the engine into SDL's disk driver, and what it wrote is read back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <map>

#include "app/player_state.h"
#include "audio_engine.h"
#include "platform/toolkit.h"
#include "playback/playback.h"
#include "playback/tests/playback_test_support.h"

namespace {

using namespace playback_test;

// Samples whose magnitude is at most this count as silence; the step checks below skip such frames
// the same way.
constexpr int kQuietThreshold = 64;
// The device writes in blocks; its last buffers reach the file a little later.
constexpr size_t kDrainFrames = kOutputRate / 4;

class Transport : public testing::Test {
protected:
    void SetUp() override
    {
        // `player` outlives each test, so any stream a previous test left is freed and the shared
        // fields are reset before anything starts.
        BASS_StreamFree(player.stream);
        player.stream = 0;
        player.paused = 0;
        player.volume = 1.0f;
        // With autoAdvance 0, checkAutoAdvance returns at once, so no row starts until a test
        // calls startSelectedTrack.
        player.autoAdvance = 0;
        player.currentIndex = 0;
    }
    void TearDown() override
    {
        // Freeing here stops this test's sound from reaching the output file that the next test
        // captures.
        BASS_StreamFree(player.stream);
        player.stream = 0;
        player.autoAdvance = 0;
    }

    // Lists the folder with `row` selected, as the scan leaves it.
    void listFolder(int32_t row)
    {
        player.currentPath = folder.slash();
        player.currentIndex = row;
        scanPlaylistFolder();
    }
    int rowOf(const std::string &name)
    {
        const std::vector<std::string> rows = listRows();
        // A name that is not listed yields rows.size(), which is not a valid row.
        return int(std::find(rows.begin(), rows.end(), name) - rows.begin());
    }
    void startRow(const std::string &name)
    {
        // Listing with row -1 and then selecting by name takes the row index from the scan's own
        // order, whatever that order is.
        listFolder(-1);
        playlistBoxSelect(rowOf(name));
        startSelectedTrack();
    }
    bool streamActive() { return BASS_ChannelIsActive(player.stream) != BASS_ACTIVE_STOPPED; }
    // Waits until the device file has grown kDrainFrames beyond its length at this call, so the
    // last buffers of the sound are in it, and then reads everything from `mark` on.
    CapturedOutput captureFrom(size_t mark)
    {
        const test_kit::DiskOutput disk(soundOutputFile());
        const size_t drainMark = disk.frames();
        EXPECT_TRUE(runPassesUntil([&] { return disk.frames() >= drainMark + kDrainFrames; }, 5s));
        CapturedOutput output;
        output.readFrom(mark);
        return output;
    }

    TempFolder folder;
    CapturedOutput marks;
};

TEST_F(Transport, ATrackStartsAtTheCurrentVolumeWithItsTickerAndHeader)
{
    constexpr double Amplitude = 0.6;
    writeWav(folder / "tone.wav", steadyTone(Amplitude, 0.4));
    writeWav(folder / "other.wav", steadyTone(0.1, 0.1));
    for (const float volume : {1.0f, 0.25f}) {
        SCOPED_TRACE(volume);
        player.volume = volume;
        const size_t mark = marks.framesSoFar();
        startRow("tone.wav");
        // startSelectedTrack sets autoAdvance to 1; clearing it keeps the end of tone.wav from
        // starting other.wav inside the capture.
        player.autoAdvance = 0;
        EXPECT_NE(player.stream, 0u);
        // 0.4 s of 16-bit stereo is 0.4 × kOutputRate frames of 4 bytes each.
        EXPECT_EQ(player.lengthBytes, int64_t(0.4 * kOutputRate) * 4);
        const int row = rowOf("tone.wav");
        // A WAV has no ID3v1 block, so the ticker reads "row/count", the row counted from 1, with
        // two files listed.
        EXPECT_EQ(player.tickerText, std::to_string(row + 1) + "/2   tone.wav");
        EXPECT_TRUE(lampLit(Control::LabelMp3));
        EXPECT_EQ(player.trackLit, 1);
        EXPECT_EQ(labelText(Control::ListHeader), folder.slash());
        ASSERT_TRUE(runPassesUntil([&] { return !streamActive(); }, 5s));
        const CapturedOutput output = captureFrom(mark);
        const size_t first = output.firstLoud(0, kQuietThreshold);
        ASSERT_LT(first, output.size());
        // For example, with volume 0.25 the peak should be round(0.6 × 0.25 × kFullScale) =
        // round(0.15 × kFullScale).
        const int expected = int(std::lround(Amplitude * volume * kFullScale));
        EXPECT_NEAR(output.peak(first, output.size()), expected, 2);
        // The whole track sounds, from its first frame on, at that level.
        EXPECT_NEAR(double(output.lastLoud(kQuietThreshold) - first), 0.4 * kOutputRate, 0.01 * kOutputRate);
    }
}

TEST_F(Transport, TickerTextDependsOnTheId3v1Block)
{
    writeMp3(folder / "tagged.mp3", steadyTone(0.3, 0.2), true);
    writeMp3(folder / "bare.mp3", steadyTone(0.3, 0.2), false);
    startRow("tagged.mp3");
    EXPECT_EQ(player.tickerText, "tagged.mp3");
    startRow("bare.mp3");
    EXPECT_EQ(player.tickerText, std::to_string(rowOf("bare.mp3") + 1) + "/2   bare.mp3");
}

TEST_F(Transport, AFileThatCannotPlayLeavesNoStreamAndKeepsTheTicker)
{
    writeWav(folder / "good.wav", steadyTone(0.3, 2.0));
    // A folder named like a track and a RIFF header followed by junk are both listed, but the
    // engine opens neither.
    ASSERT_EQ(mkdir((folder / "x.mp3").c_str(), 0755), 0);
    writeBytes(folder / "broken.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
    startRow("good.wav");
    const std::string ticker = player.tickerText;
    for (const std::string name : {"x.mp3", "broken.wav"}) {
        SCOPED_TRACE(name);
        startRow(name);
        EXPECT_EQ(player.stream, 0u);
        EXPECT_FALSE(streamActive());
        // startSelectedTrack rewrites the ticker only for a nonzero stream, so the good track's
        // text stays.
        EXPECT_EQ(player.tickerText, ticker);
        // autoAdvance is still set, which lets checkAutoAdvance pass over a row that never sounds.
        EXPECT_EQ(player.autoAdvance, 1);
        EXPECT_TRUE(lampLit(Control::LabelMp3));
        EXPECT_EQ(labelText(Control::ListHeader), folder.slash());
    }
    listFolder(-1);
    startRow("good.wav");
    // With no row selected the row text is empty, so the path is the folder alone and the stream
    // stays 0.
    playlistBoxSelect(-1);
    startSelectedTrack();
    EXPECT_EQ(player.stream, 0u);
}

TEST_F(Transport, PauseSilencesAndResumesAtTheSamePlace)
{
    constexpr double From = 0.2, To = 0.8, Seconds = 1.0;
    writeWav(folder / "ramp.wav", rampFrames(From, To, Seconds));
    const size_t mark = marks.framesSoFar();
    startRow("ramp.wav");
    runPassesFor(300ms);

    OnPauseClick();
    EXPECT_EQ(player.paused, 1);
    EXPECT_TRUE(lampLit(Control::LabelPause));
    // lightOnlyLamp(kLampPause) darkens the other three lamps, LabelMp3 among them.
    EXPECT_FALSE(lampLit(Control::LabelMp3));
    const HSTREAM pausedStream = player.stream;
    runPassesFor(500ms);
    EXPECT_EQ(BASS_ChannelIsActive(player.stream), DWORD(BASS_ACTIVE_PAUSED));
    // checkAutoAdvance acts only on a stopped stream, and a paused one reports BASS_ACTIVE_PAUSED,
    // so the handle cannot change.
    EXPECT_EQ(player.stream, pausedStream) << "a paused stream is never advanced";

    OnPauseClick();
    EXPECT_EQ(player.paused, 0);
    EXPECT_FALSE(lampLit(Control::LabelPause));
    // Resuming lights LabelMp3 again because trackLit is 1.
    EXPECT_TRUE(lampLit(Control::LabelMp3));
    ASSERT_TRUE(runPassesUntil([&] { return !streamActive(); }, 5s));
    player.autoAdvance = 0;

    const CapturedOutput output = captureFrom(mark);
    const size_t first = output.firstLoud(0, kQuietThreshold);
    const size_t last = output.lastLoud(kQuietThreshold);
    // The 500 ms pause is the longest quiet run between the first and the last sound.
    const size_t pause = output.longestQuietRun(first, last, kQuietThreshold);
    EXPECT_GT(pause, size_t(0.4 * kOutputRate));
    // The ramp goes on from where it stopped: every step between neighbours stays small.
    int largestStep = 0;
    size_t previous = first;
    // Each loud frame is compared with the previous loud one, so the silent gap itself is not
    // counted as a step; a restart from the ramp's start would show up as one large step.
    for (size_t frame = first + 1; frame <= last; ++frame) {
        if (std::abs(int(output.left[frame])) <= kQuietThreshold)
            continue;
        largestStep = std::max(largestStep, std::abs(output.left[frame] - output.left[previous]));
        previous = frame;
    }
    EXPECT_LT(largestStep, 40);
    // The sounding frames add up to one second of ramp, so nothing was skipped or repeated across
    // the pause.
    EXPECT_NEAR(double(last - first + 1 - pause), Seconds * kOutputRate, 0.01 * kOutputRate);
}

TEST_F(Transport, ASeekClickLandsOnTheColumnsStep)
{
    constexpr double From = 0.1, To = 0.9, Seconds = 3.0;
    writeWav(folder / "ramp.wav", rampFrames(From, To, Seconds));
    QWidget *progress = controlWidgetOf(Control::ProgressView);
    ASSERT_NE(progress, nullptr);
    const std::optional<PixelRect> panel = windowClientOnScreen(Window::PlaylistWindow);
    ASSERT_TRUE(panel);

    struct Case {
        int windowX;
        int column;
    };
    // Pointer positions in PlaylistWindow; beyond the bar the column is held at its ends.
    const Case cases[] = {{30 + 200, 200}, {30 + 339, 339}, {30, 0}, {-50, 0}, {900, 339}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.windowX);
        // Marked before the track starts, so that the capture holds the sound before the seek
        // whenever the output file catches up with what was handed out.
        const size_t mark = marks.framesSoFar();
        startRow("ramp.wav");
        // Some of the ramp must have been heard, or a seek back to its start is no jump at all.
        ASSERT_TRUE(runPassesUntil(
            [&] {
                const QWORD heard = BASS_ChannelGetPosition(player.stream, BASS_POS_BYTE);
                // QWORD(-1) is the engine's error result; 0.2 s of bytes must have played before
                // the click.
                return heard != QWORD(-1) && heard >= QWORD(0.2 * kOutputRate) * 4;
            },
            5s));
        // OnProgressClick reads the column from the pointer's screen position and not from the
        // click point, so this line alone decides the column.
        QCursor::setPos(panel->x + test.windowX, panel->y + 69);
        QTest::mouseClick(progress, Qt::LeftButton, {}, QPoint(5, 1));
        handleQueuedInput();
        runPassesFor(300ms);
        const CapturedOutput output = captureFrom(mark);
        // Freeing the stream after each case means every case starts the ramp afresh.
        BASS_StreamFree(player.stream);
        player.stream = 0;
        player.autoAdvance = 0;

        // The bar's 340 columns each stand for a whole number of bytes of the stream.
        const int64_t lengthBytes = int64_t(Seconds * kOutputRate) * 4;
        // Dividing by 340 before multiplying truncates exactly as a whole number of bytes per
        // column; column 200 gives 200 × (3 × kOutputRate × 4 / 340) / 4 frames.
        const int64_t targetFrame = test.column * (lengthBytes / 340) / 4;
        const int16_t expected = rampValueAt(From, To, Seconds, targetFrame);
        // The ramp rises by less than one step per frame; the seek is its one jump while sounding.
        size_t jump = 0;
        int largest = 0;
        // The largest step between two loud neighbours marks the seek, and `jump` is the first
        // frame played after it.
        for (size_t frame = 1; frame < output.size(); ++frame) {
            if (std::abs(int(output.left[frame])) <= kQuietThreshold ||
                std::abs(int(output.left[frame - 1])) <= kQuietThreshold)
                continue;
            const int step = std::abs(output.left[frame] - output.left[frame - 1]);
            if (step > largest) {
                largest = step;
                jump = frame;
            }
        }
        // Above 100 rules out the ramp's own slow rise, which is under one per frame, so a real
        // jump was found even for column 0.
        ASSERT_GT(largest, 100);
        EXPECT_NEAR(output.left[jump], expected, 3);
    }
}

// A 16-bit stereo WAV header for `dataBytes` of sample data.
std::string wavHeader(uint32_t dataBytes)
{
    std::string header;
    // Writes little-endian values, lowest byte first, as the RIFF format requires.
    auto add32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            header.push_back(char((value >> shift) & 0xFF));
    };
    auto add16 = [&](uint16_t value) {
        header.push_back(char(value & 0xFF));
        header.push_back(char(value >> 8));
    };
    header += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus
    // the data.
    add32(36 + dataBytes);
    header += "WAVEfmt ";
    add32(16);
    add16(1);
    add16(2);
    add32(kOutputRate);
    // Bytes per second: 2 channels of 16 bits are 4 bytes per frame, the block alignment set next.
    add32(kOutputRate * 4);
    add16(4);
    add16(16);
    header += "data";
    add32(dataBytes);
    return header;
}

TEST_F(Transport, ASeekBeyondTwoGibibytesOfSoundLandsThere)
{
    // Silence that takes no disk space: the file's data is one sparse hole.
    constexpr uint32_t DataBytes = 3'000'000'000u;
    const std::string path = folder / "long.wav";
    writeBytes(path, wavHeader(DataBytes));
    // Growing the file past the 44-byte header appends zero bytes: one stretch of digital silence.
    fs::resize_file(path, 44 + uint64_t(DataBytes));
    startRow("long.wav");
    ASSERT_NE(player.stream, 0u);
    ASSERT_EQ(player.lengthBytes, int64_t(DataBytes));

    const std::optional<PixelRect> panel = windowClientOnScreen(Window::PlaylistWindow);
    ASSERT_TRUE(panel);
    constexpr int Column = 300;
    QCursor::setPos(panel->x + 30 + Column, panel->y + 69);
    QTest::mouseClick(controlWidgetOf(Control::ProgressView), Qt::LeftButton, {}, QPoint(5, 1));
    handleQueuedInput();
    runPassesFor(200ms);
    // 3,000,000,000 / 340 = 8,823,529 bytes per column; × 300 = 2,647,058,700, past INT32_MAX.
    const int64_t target = Column * (int64_t(DataBytes) / 340);
    ASSERT_GT(target, int64_t(INT32_MAX));
    const auto heard = int64_t(BASS_ChannelGetPosition(player.stream, BASS_POS_BYTE));
    EXPECT_GE(heard, target);
    // kOutputRate × 4 bytes is one second of sound, the tolerance for what played after the seek.
    EXPECT_LT(heard, target + kOutputRate * 4);
}

struct Track {
    std::string name;
    // Rows with amplitude 0 are written as text that no decoder accepts.
    double amplitude; // 0: a file that cannot play
};

TEST_F(Transport, AutoAdvancePlaysTheRowsInOrderSkippingWhatCannotPlay)
{
    const std::vector<Track> tracks = {{"a.wav", 0.15}, {"b.wav", 0.3},  {"c.wav", 0.0},
                                       {"d.mp3", 0.0},  {"e.wav", 0.45}, {"f.wav", 0.6}};
    std::map<std::string, double> amplitudeOf;
    for (const Track &track : tracks) {
        amplitudeOf[track.name] = track.amplitude;
        if (track.amplitude > 0)
            writeWav(folder / track.name, steadyTone(track.amplitude, 0.25));
        else
            writeBytes(folder / track.name, "corrupt: no sound in here");
    }
    // Row 0 is selected; each time the stream stops, checkAutoAdvance starts the selected row + 1,
    // and a row that cannot play stops at once.
    listFolder(0);
    std::vector<int> expectedLevels;
    // Expected levels follow the listed order with the unplayable rows left out.
    for (const std::string &row : listRows())
        if (amplitudeOf[row] > 0)
            expectedLevels.push_back(int(std::lround(amplitudeOf[row] * kFullScale)));

    const size_t mark = marks.framesSoFar();
    startSelectedTrack();
    // After the last row stops, checkAutoAdvance sets currentIndex to trackCount and starts
    // nothing more.
    ASSERT_TRUE(runPassesUntil([&] { return player.currentIndex == player.trackCount && !streamActive(); }, 10s));
    runPassesFor(300ms);
    EXPECT_EQ(playlistBoxSelectedRow(), player.trackCount - 1) << "the list does not wrap around";
    EXPECT_EQ(player.autoAdvance, 1);
    const CapturedOutput output = captureFrom(mark);

    // Each stretch of sound, in order, is one track at its own level.
    std::vector<int> heardLevels;
    size_t frame = output.firstLoud(0, kQuietThreshold);
    while (frame < output.size()) {
        const int level = std::abs(output.left[frame]);
        size_t end = frame;
        // A stretch runs as long as the magnitude stays within 2 of its first frame; only
        // stretches over 0.1 s count, since each track lasts 0.25 s and the edges between tracks
        // are short.
        while (end < output.size() && std::abs(std::abs(output.left[end]) - level) <= 2)
            ++end;
        if (end - frame > size_t(0.1 * kOutputRate))
            heardLevels.push_back(level);
        frame = output.firstLoud(end, kQuietThreshold);
    }
    EXPECT_EQ(heardLevels, expectedLevels);
    const size_t lastSound = output.lastLoud(kQuietThreshold);
    // A quiet tail longer than one track shows that no row started after the last one.
    EXPECT_GT(output.size() - lastSound, size_t(0.25 * kOutputRate)) << "nothing plays after the last row";
}

TEST_F(Transport, NothingAdvancesBeforeATrackWasStarted)
{
    writeWav(folder / "a.wav", steadyTone(0.3, 0.1));
    writeWav(folder / "b.wav", steadyTone(0.3, 0.1));
    listFolder(0);
    // autoAdvance is still 0 from SetUp, so checkAutoAdvance starts nothing during these passes.
    runPassesFor(300ms);
    EXPECT_EQ(player.stream, 0u);
    EXPECT_EQ(playlistBoxSelectedRow(), 0);
}

} // namespace
