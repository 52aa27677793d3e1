// MIDI through the engine's calls: a stream is created from a file without a
// MIDI name, played through SDL's disk driver, and the written output is measured.
#include "fixtures.h"
#include "midi_fixture.h"

namespace {

using fixtures::CapturedOutput;
using namespace engine::midi_fixture;

// Frames in the captured disk output are counted at this rate. frameAt converts seconds to those
// frames.
constexpr int kOutputRate = 44100;
constexpr uint32_t kTicksPerSecond = 960; // 480 per quarter at 120 bpm
// The stream adds one second of release after the last event. The length checks depend on this.
constexpr double kReleaseSeconds = 1.0;
constexpr int kSoundPeak = 1000;
// The highest peak allowed in a rest of the captured output. It is also the threshold
// soundingRange uses in the seek test.
constexpr int kSilencePeak = 16;

// A piano note for half a second, a rest of two and a half, a second note of half a second.
Bytes noteRestNote()
{
    Track track;
    // The first note runs from 0 to 0.5 s (480 ticks). The second is on 2400 ticks later, at 3.0
    // s, and off at 3.5 s.
    track.event(0, {0xC0, 0})
        .event(0, {0x90, 60, 110})
        .event(kTicksPerSecond / 2, {0x80, 60, 0})
        .event(5 * kTicksPerSecond / 2, {0x90, 67, 110})
        .event(kTicksPerSecond / 2, {0x80, 67, 0})
        .end(0);
    return midiFile(0, 480, {track});
}
constexpr double kSongSeconds = 3.5;
constexpr double kSecondNoteSeconds = 3.0;

// Takes the peak of both channels over frames [from, to). The end is clamped to the left channel's
// length.
int peakBetween(const CapturedOutput &output, size_t from, size_t to)
{
    to = std::min(to, output.left.samples.size());
    int peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max({peak, std::abs(int(output.left.samples[i])), std::abs(int(output.right.samples[i]))});
    return peak;
}

size_t frameAt(double seconds)
{
    return static_cast<size_t>(seconds * kOutputRate);
}

class MidiSound : public fixtures::DiskOutputTest {
protected:
    MidiSound() { playTimeoutSeconds = 30; }

    TempFolder folder;
};

TEST_F(MidiSound, StreamHasTheSongsLengthAndPlaysNotesAndRests)
{
    // No ".mid" in the name: the format is found from the content.
    const std::string path = folder.write("song.bin", noteRestNote());
    // The name has no MIDI extension, so the stream is recognised by its content.
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // Bytes are frames × 4 (two 16-bit channels). For 3.5 s + 1 s: 4.5 × 44100 = 198450 frames, so
    // 793800 bytes.
    EXPECT_EQ(length, QWORD(frameAt(kSongSeconds + kReleaseSeconds)) * 4);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(stream, length), kSongSeconds + kReleaseSeconds);

    DWORD levelDuringFirstNote = 0;
    // Runs during playback. It keeps the highest level between 0.1 and 0.4 s. The level packs one
    // channel in each 16-bit half, and both halves are checked below.
    const CapturedOutput output = playAndCapture(stream, [&](double seconds) {
        if (seconds > 0.1 && seconds < 0.4)
            levelDuringFirstNote = std::max(levelDuringFirstNote, BASS_ChannelGetLevel(stream));
    });
    // Windows are measured from the first sounding frame, so any output delay before the song does
    // not shift them.
    const size_t first = output.soundingRange().first;
    ASSERT_LT(first, output.left.samples.size());
    EXPECT_GT(peakBetween(output, first, first + frameAt(0.45)), kSoundPeak);
    // The rest window, 1.9 s to 2.95 s, starts well after the first note's release.
    EXPECT_LE(peakBetween(output, first + frameAt(1.9), first + frameAt(kSecondNoteSeconds - 0.05)), kSilencePeak);
    EXPECT_GT(peakBetween(output, first + frameAt(kSecondNoteSeconds + 0.05), first + frameAt(kSongSeconds)),
              kSoundPeak);
    EXPECT_GT(levelDuringFirstNote >> 16, DWORD(kSoundPeak));
    EXPECT_GT(levelDuringFirstNote & 0xFFFF, DWORD(kSoundPeak));
    // After playing to the end, the position must equal the full length.
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);
    BASS_StreamFree(stream);
}

TEST_F(MidiSound, SeekingIntoTheRestStartsSilentAndReachesTheSecondNote)
{
    const std::string path = folder.write("song.mid", noteRestNote());
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // The length is one past the last byte, so it is refused as a position.
    EXPECT_FALSE(BASS_ChannelSetPosition(stream, length, BASS_POS_BYTE));
    constexpr double kTarget = 2.0;
    // 2.0 s is 88200 frames, or 352800 bytes: 1 s before the second note.
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, QWORD(frameAt(kTarget)) * 4, BASS_POS_BYTE));
    const CapturedOutput output = playAndCapture(stream);
    const auto [first, last] = output.soundingRange(kSilencePeak);
    ASSERT_LT(first, last);
    // The only sound left is the second note, one second after the target.
    const double heardSeconds = double(last - first + 1) / kOutputRate;
    EXPECT_GT(heardSeconds, kSongSeconds - kSecondNoteSeconds);
    EXPECT_LT(heardSeconds, kSongSeconds + kReleaseSeconds - kSecondNoteSeconds);
    BASS_StreamFree(stream);
}

TEST_F(MidiSound, UnplayableMidiFilesGiveNoStream)
{
    // Zero tracks, a program change with no note, and an end delta of 0x0FFFFFFF ticks at 96 per
    // quarter must each give no stream.
    const std::string zeroTracks = folder.write("zero.mid", header(0, 0, 96));
    const std::string noNotes = folder.write("silent.mid", midiFile(0, 96, {Track{}.event(0, {0xC0, 1}).end(96)}));
    Track huge;
    huge.event(0, {0x90, 60, 100}).end(0x0FFFFFFF);
    const std::string tooLong = folder.write("long.mid", midiFile(0, 96, {huge}));
    for (const std::string &path : {zeroTracks, noNotes, tooLong})
        EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0), 0u) << path;
}

} // namespace
