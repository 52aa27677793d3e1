// Real sound: streams play through SDL's disk driver and the written output is
// read back and measured (frequency, level, length, silence, stereo, volume).
#include "fixtures.h"

using namespace fixtures;

namespace {

// The rate the disk driver writes at. Captured frame counts are divided by it to get seconds.
constexpr int kOutputRate = 44100;
// The 16-bit full-scale peak. Tone amplitudes are fractions of it.
constexpr int kFullScale = 32767;
constexpr double kLengthToleranceSeconds = 0.03;

class Sound : public DiskOutputTest {
protected:
    HSTREAM open(const fs::path &path) { return BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0); }

    TempFolder folder;
};

// Longest run of near-silent frames strictly inside the sounding range.
size_t longestGap(const CapturedOutput &output, size_t first, size_t last)
{
    // run counts consecutive frames whose channels both lie within ±64 and drops to 0 at any
    // louder frame. For example, quiet, quiet, loud, quiet gives runs of 1, 2, 0, 1, so the
    // longest is 2. Both indices are inclusive, so last must be a valid sample index.
    size_t longest = 0, run = 0;
    for (size_t i = first; i <= last; ++i) {
        const bool quiet = std::abs(int(output.left.samples[i])) <= 64 && std::abs(int(output.right.samples[i])) <= 64;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(Sound, ToneComesOutWithItsFrequencyLevelAndLength)
{
    struct Case {
        const char *name;
        Tone tone;
    };
    // The cases cover WAV and MP3, and mono at 22050 Hz and 48 kHz sources that must be converted
    // to the 44100 Hz output.
    const Case cases[] = {
        {"a440.wav", Tone{440, 1.0, 44100, 2, 0.5, 0.5}},
        {"a1000.mp3", Tone{1000, 1.0, 44100, 2, 0.5, 0.5}},
        {"mono-resampled.wav", Tone{660, 1.0, 22050, 1, 0.25, 0.25}},
        {"rate48k.mp3", Tone{880, 1.0, 48000, 2, 0.4, 0.4}},
        {"rate48k.wav", Tone{880, 1.0, 48000, 2, 0.4, 0.4}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = folder / test.name;
        // The extension picks the encoder.
        std::string(test.name).ends_with(".mp3") ? writeMp3(path, test.tone) : writeWav(path, test.tone);
        const HSTREAM stream = open(path);
        ASSERT_NE(stream, 0u);
        DWORD loudestLevel = 0;
        // The callback gets seconds of playback. Levels are read only between 0.2 and 0.8 s, away
        // from the tone's start and end.
        const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
            if (seconds > 0.2 && seconds < 0.8)
                loudestLevel = std::max(loudestLevel, BASS_ChannelGetLevel(stream));
        });
        const auto [first, last] = output.soundingRange();
        ASSERT_LT(first, last);
        EXPECT_NEAR(double(last - first + 1) / kOutputRate, test.tone.seconds, kLengthToleranceSeconds);
        // A sine sampled at these levels stays within ±64 for only a frame or so at each zero
        // crossing. A run of 8 or more therefore means output dropped out.
        EXPECT_LT(longestGap(output, first, last), 8u) << "a dropout while the level was being read";
        const Channel left = output.slice(output.left, first, last);
        EXPECT_NEAR(left.frequencyByCrossings(), test.tone.frequency, test.tone.frequency * 0.01);
        EXPECT_GT(left.energyShareAt(test.tone.frequency), 0.9);
        const double expectedPeak = test.tone.leftAmplitude * kFullScale;
        EXPECT_NEAR(left.peak(), expectedPeak, expectedPeak * 0.06);
        // The level's high 16 bits hold the left channel and the low 16 the right, as the next
        // check and the stereo test use them.
        EXPECT_NEAR(double(loudestLevel >> 16), expectedPeak, expectedPeak * 0.06);
        EXPECT_EQ(loudestLevel >> 16, loudestLevel & 0xFFFF) << "mono and balanced stereo read the same";
        // Once the stream has ended, its level reads zero.
        EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
        BASS_StreamFree(stream);
    }
}

TEST_F(Sound, StereoChannelsKeepTheirOwnLevels)
{
    writeWav(folder / "sweep.wav", Tone{500, 0.8, 44100, 2, 0.8, 0.2});
    const HSTREAM stream = open(folder / "sweep.wav");
    DWORD level = 0;
    const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
        if (seconds > 0.3 && seconds < 0.5)
            level = BASS_ChannelGetLevel(stream);
    });
    EXPECT_NEAR(output.left.peak(), 0.8 * kFullScale, 0.8 * kFullScale * 0.05);
    EXPECT_NEAR(output.right.peak(), 0.2 * kFullScale, 0.2 * kFullScale * 0.05);
    // The level is scaled against 32768 here, unlike the 32767 peaks above.
    EXPECT_NEAR(double(level >> 16), 0.8 * 32768, 0.8 * 32768 * 0.06);
    EXPECT_NEAR(double(level & 0xFFFF), 0.2 * 32768, 0.2 * 32768 * 0.06);
}

TEST_F(Sound, PauseIsSilentAndResumeGoesOnWhereItStopped)
{
    const Tone tone{440, 1.2};
    writeWav(folder / "tone.wav", tone);
    const HSTREAM stream = open(folder / "tone.wav");
    double pausedAt = -1, resumedAt = -1;
    const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
        // The pause is tried on each callback after 0.4 s until it succeeds. pausedAt records the
        // first success.
        if (pausedAt < 0 && seconds > 0.4 && BASS_ChannelPause(stream)) {
            pausedAt = seconds;
            EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
        } else if (pausedAt >= 0 && resumedAt < 0 && seconds > 1.0 && BASS_ChannelPlay(stream, 0)) {
            resumedAt = seconds;
        }
    });
    ASSERT_GE(resumedAt, 0);
    const auto [first, last] = output.soundingRange();
    const size_t gap = longestGap(output, first, last);
    // The silent gap inside the sounding range should last as long as the pause did, within 0.1 s.
    EXPECT_NEAR(double(gap) / kOutputRate, resumedAt - pausedAt, 0.1);
    // With the gap removed, the sound adds up to the tone's 1.2 s, so the pause neither dropped
    // nor repeated audio.
    EXPECT_NEAR(double(last - first + 1 - gap) / kOutputRate, tone.seconds, kLengthToleranceSeconds);
}

TEST_F(Sound, StopEndsTheSoundAndKeepsTheStream)
{
    writeWav(folder / "tone.wav", Tone{440, 1.5});
    const HSTREAM stream = open(folder / "tone.wav");
    double stoppedAt = -1;
    const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
        if (stoppedAt < 0 && seconds > 0.4 && BASS_ChannelStop(stream))
            stoppedAt = seconds;
    });
    ASSERT_GE(stoppedAt, 0);
    const auto [first, last] = output.soundingRange();
    // The sound ends near the moment of the stop, within 0.1 s.
    EXPECT_NEAR(double(last - first + 1) / kOutputRate, stoppedAt, 0.1);
    const double position = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    // What was written but not yet heard: the buffer sounding and the one handed out
    // after it, so between one and two buffers of 46 ms.
    const double written = double(last - first + 1) / kOutputRate;
    EXPECT_LE(position, written - 0.04);
    EXPECT_GE(position, written - 0.1);
    // After the stop the handle still answers for its length, rather than giving the all-ones
    // error value.
    EXPECT_NE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), ~QWORD(0));
}

TEST_F(Sound, VolumeScalesTheOutputAndChangesWithoutClicks)
{
    const Tone tone{440, 1.0, 44100, 2, 0.8, 0.8};
    writeWav(folder / "tone.wav", tone);
    struct Case {
        float volume;
        double expectedShare;
    };
    // Volume 3.0 is expected to sound like 1.0, and −1.0 like silence.
    for (const Case &test : {Case{0.25f, 0.25}, Case{3.0f, 1.0}, Case{-1.0f, 0.0}}) {
        SCOPED_TRACE(test.volume);
        const HSTREAM stream = open(folder / "tone.wav");
        ASSERT_TRUE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, test.volume));
        const CapturedOutput output = playAndCapture(stream);
        EXPECT_NEAR(output.left.peak(), test.expectedShare * tone.leftAmplitude * kFullScale, 0.03 * kFullScale);
        BASS_StreamFree(stream);
    }
    // Volume jumps from full to zero and back while playing: the wave has no step in it.
    const HSTREAM stream = open(folder / "tone.wav");
    int step = 0;
    const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
        // step grows only when BASS_ChannelSetAttribute returns true, so each change happens
        // exactly once and in order.
        if (step == 0 && seconds > 0.3)
            step += BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 0.0f);
        else if (step == 1 && seconds > 0.6)
            step += BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 1.0f);
    });
    ASSERT_EQ(step, 2);
    int largestStep = 0;
    for (size_t i = 1; i < output.left.samples.size(); ++i)
        largestStep = std::max(largestStep, std::abs(output.left.samples[i] - output.left.samples[i - 1]));
    // The steepest per-sample change of A·sin(2πft) is A·2πf/rate: 0.8·32767·2π·440/44100 ≈ 1643.
    // An unsmoothed jump from full volume to zero could step by up to about 26214.
    const double sineStep = tone.leftAmplitude * kFullScale * 2 * std::numbers::pi * tone.frequency / kOutputRate;
    EXPECT_LT(largestStep, sineStep * 1.2);
    // A gap longer than 4410 frames (0.1 s) shows the stretch at zero volume really went silent.
    EXPECT_GT(longestGap(output, output.soundingRange().first, output.soundingRange().second), kOutputRate / 10);
}

TEST_F(Sound, TwoStreamsAreMixed)
{
    writeWav(folder / "low.wav", Tone{440, 0.8, 44100, 2, 0.3, 0.3});
    writeMp3(folder / "high.mp3", Tone{1000, 0.8, 44100, 2, 0.3, 0.3});
    const HSTREAM low = open(folder / "low.wav");
    const HSTREAM high = open(folder / "high.mp3");
    // The high stream starts before capture of the low one begins, so the two overlap. The trim of
    // 4410 frames at each end below skips edges where only one may sound.
    ASSERT_TRUE(BASS_ChannelPlay(high, 0));
    const CapturedOutput output = playAndCapture(low);
    const auto [first, last] = output.soundingRange();
    const Channel left = output.slice(output.left, first + 4410, last - 4410);
    EXPECT_GT(left.energyShareAt(440), 0.3);
    EXPECT_GT(left.energyShareAt(1000), 0.3);
}

TEST_F(Sound, SeekingLandsOnTheRightSound)
{
    auto samples = toneSamples(Tone{440, 0.5});
    const auto second = toneSamples(Tone{1000, 0.5});
    samples.insert(samples.end(), second.begin(), second.end());
    writeSamples(folder / "two-halves.wav", samples, 44100, 2);
    // The MP3 is encoded from the same samples, so both formats are seeked the same way.
    encodeMp3(folder / "two-halves.wav", folder / "two-halves.mp3");
    for (const char *name : {"two-halves.wav", "two-halves.mp3"}) {
        SCOPED_TRACE(name);
        const HSTREAM stream = open(folder / name);
        // 44100/2 frames times 4 bytes per stereo 16-bit frame is 88200 bytes, which is 0.5 s.
        // That lands at the start of the 1000 Hz half, so only that half should be heard.
        ASSERT_TRUE(BASS_ChannelSetPosition(stream, 44100 / 2 * 4, BASS_POS_BYTE));
        const CapturedOutput output = playAndCapture(stream);
        const auto [first, last] = output.soundingRange();
        EXPECT_NEAR(double(last - first + 1) / kOutputRate, 0.5, kLengthToleranceSeconds);
        const Channel heard = output.slice(output.left, first, last);
        EXPECT_GT(heard.energyShareAt(1000), 0.9);
        EXPECT_LT(heard.energyShareAt(440), 0.05);
    }
}

} // namespace
