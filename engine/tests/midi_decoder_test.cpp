// The MIDI decoder's operations on small files built here, rendered for real
// with the system's General MIDI soundfont.
#include "../src/decoder_midi.h"
#include "midi_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using namespace midi_fixture;
// A 64-bit copy of kMidiSampleRate, so frame counts such as 4 * kRate + kMidiReleaseFrames and
// target * 2 are computed in uint64_t.
constexpr uint64_t kRate = kMidiSampleRate;
// 480 ticks per quarter at the default 120 bpm: 960 ticks are one second.
constexpr uint32_t kTicksPerSecond = 960;
// Peak of a rest: the synth's dither leaves at most a few steps of noise.
constexpr int kSilencePeak = 8;
// A sounding note must peak above this level. It sits far above kSilencePeak, so a window cannot
// pass both checks.
constexpr int kSoundPeak = 1000;

// The deleter for DecoderPtr. A test that returns early through a failed ASSERT still closes its
// decoder. unique_ptr does not call the deleter for null, so a failed open never reaches close.
struct DecoderCloser {
    void operator()(Decoder *decoder) const { kMidiDecoder.close(decoder); }
};
using DecoderPtr = std::unique_ptr<Decoder, DecoderCloser>;

// Keeps the decoder handle next to the DecoderInfo that open filled in for it.
struct OpenedMidi {
    DecoderPtr decoder;
    DecoderInfo info;
};

// The decoder inside is null when open fails. Each caller checks it with ASSERT_TRUE before use.
OpenedMidi openMidi(const std::string &path)
{
    OpenedMidi opened;
    opened.decoder.reset(kMidiDecoder.open(path.c_str(), &opened.info));
    return opened;
}

// Reads chunkFrames stereo frames per call until read returns 0 or less. Only got * 2 samples of
// each chunk are kept, so a short last read adds no stale samples. The result holds two int16
// values per frame decoded.
std::vector<int16_t> readAll(Decoder *decoder, long chunkFrames)
{
    std::vector<int16_t> pcm;
    std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames) * 2);
    for (;;) {
        const long got = kMidiDecoder.read(decoder, chunk.data(), chunkFrames);
        if (got <= 0)
            return pcm;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got * 2);
    }
}

// Peak of both channels between two times, in seconds.
int peakBetween(const std::vector<int16_t> &pcm, double fromSeconds, double toSeconds)
{
    // Seconds become a frame index by truncation, then double for interleaved stereo. The end is
    // clamped to the buffer, so a window that runs past the song just gets shorter. A window that
    // starts past the end has from >= to, and the function returns 0.
    const size_t from = static_cast<size_t>(fromSeconds * kRate) * 2;
    const size_t to = std::min(pcm.size(), static_cast<size_t>(toSeconds * kRate) * 2);
    int peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
}

// The same window as peakBetween. The sum is kept as a double, so squares of up to 32768 each
// cannot overflow. An empty window returns 0 instead of dividing by zero.
double rmsBetween(const std::vector<int16_t> &pcm, double fromSeconds, double toSeconds)
{
    const size_t from = static_cast<size_t>(fromSeconds * kRate) * 2;
    const size_t to = std::min(pcm.size(), static_cast<size_t>(toSeconds * kRate) * 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// A piano note for the first second, a rest, a second note from 3 s to 4 s.
Bytes noteRestNote()
{
    Track track;
    // Deltas are relative ticks. The first note is on at tick 0 and off at 960 (1 s). The second
    // is on 1920 later (tick 2880, 3 s) and off at 3840 (4 s). 0xC0 0 sets program 0 on channel 0.
    track.event(0, {0xC0, 0})
        .event(0, {0x90, 60, 110})
        .event(kTicksPerSecond, {0x80, 60, 0})
        .event(2 * kTicksPerSecond, {0x90, 67, 110})
        .event(kTicksPerSecond, {0x80, 67, 0})
        .end(0);
    return midiFile(0, 480, {track});
}

// Each test gets a fresh TempFolder. A failed ASSERT in SetUp ends the test before its body runs.
class MidiDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // findSoundfont returns an empty string when nothing is found. Every test then stops here,
        // not at a later open that fails without saying why.
        ASSERT_FALSE(findSoundfont(kSoundfontFolder).empty()) << "the set-up script installs a GM soundfont";
    }
    TempFolder folder;
};

// Probe checks only the bytes. A whole MIDI file passes. A RIFF/WAVE header is refused. Three
// bytes of a real file are refused too, since they are shorter than the four-byte header magic.
TEST_F(MidiDecoder, ProbeGoesByContent)
{
    const Bytes song = noteRestNote();
    EXPECT_TRUE(kMidiDecoder.probe(song.data(), song.size()));
    const unsigned char riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_FALSE(kMidiDecoder.probe(riff, sizeof riff));
    EXPECT_FALSE(kMidiDecoder.probe(song.data(), 3));
}

// The last event is at 4 s, so the length is 4 * kRate frames plus kMidiReleaseFrames for the
// release tail. Reads must give exactly that many frames, and then 0.
TEST_F(MidiDecoder, LengthIsLastEventPlusReleaseAndReadsGiveExactlyThat)
{
    OpenedMidi midi = openMidi(folder.write("song.mid", noteRestNote()));
    ASSERT_TRUE(midi.decoder);
    EXPECT_EQ(midi.info.sampleRate, kMidiSampleRate);
    EXPECT_EQ(midi.info.channels, 2);
    EXPECT_EQ(midi.info.totalFrames, 4 * kRate + kMidiReleaseFrames);

    const std::vector<int16_t> pcm = readAll(midi.decoder.get(), 1000);
    EXPECT_EQ(pcm.size(), midi.info.totalFrames * 2);
    int16_t spare[2];
    EXPECT_EQ(kMidiDecoder.read(midi.decoder.get(), spare, 1), 0);
}

TEST_F(MidiDecoder, NotesSoundAndRestsAreSilent)
{
    OpenedMidi midi = openMidi(folder.write("song.mid", noteRestNote()));
    ASSERT_TRUE(midi.decoder);
    const std::vector<int16_t> pcm = readAll(midi.decoder.get(), 4096);

    // Each window skips the first 0.05 s of its note. The rests start well after each note-off
    // (1.4 s and 0.8 s later), so the release has died away. The last window is clamped to the end
    // of the song.
    EXPECT_GT(peakBetween(pcm, 0.05, 0.9), kSoundPeak);
    EXPECT_LE(peakBetween(pcm, 2.4, 2.99), kSilencePeak);
    EXPECT_GT(peakBetween(pcm, 3.05, 3.9), kSoundPeak);
    EXPECT_LE(peakBetween(pcm, 4.0 + 0.8, 5.0), kSilencePeak);
}

// The 8192-frame read is the reference. Single frames, and sizes on either side of 64, must each
// give bit-identical samples.
TEST_F(MidiDecoder, ChunkSizeDoesNotChangeTheSound)
{
    const std::string path = folder.write("song.mid", noteRestNote());
    OpenedMidi reference = openMidi(path);
    ASSERT_TRUE(reference.decoder);
    const std::vector<int16_t> expected = readAll(reference.decoder.get(), 8192);
    for (long chunk : {1L, 63L, 64L, 65L, 1000L}) {
        OpenedMidi midi = openMidi(path);
        ASSERT_TRUE(midi.decoder);
        EXPECT_TRUE(readAll(midi.decoder.get(), chunk) == expected) << "chunks of " << chunk;
    }
}

TEST_F(MidiDecoder, SeekRestoresProgramsAndControllersWithoutOldNotes)
{
    // A soft organ (volume 60) is set up at the start; a loud note sounds while
    // the seek target is passed; the next note must sound just as in straight play.
    Track track;
    // Program 19 and controller 7 (channel volume) = 60 are set at tick 0. Note 48 at velocity 127
    // is held from 0 to 3 s. Note 72 plays from 4 s to 5 s.
    track.event(0, {0xC0, 19})
        .event(0, {0xB0, 7, 60})
        .event(0, {0x90, 48, 127})
        .event(3 * kTicksPerSecond, {0x80, 48, 0})
        .event(kTicksPerSecond, {0x90, 72, 100})
        .event(kTicksPerSecond, {0x80, 72, 0})
        .end(0);
    const std::string path = folder.write("seek.mid", midiFile(0, 480, {track}));
    OpenedMidi straight = openMidi(path);
    OpenedMidi sought = openMidi(path);
    ASSERT_TRUE(straight.decoder && sought.decoder);
    const std::vector<int16_t> straightPcm = readAll(straight.decoder.get(), 4096);

    // Seek from inside the held note, as a listener would.
    std::vector<int16_t> played(kRate * 2);
    // Play one second first, so the decoder is inside the held note when it seeks.
    ASSERT_EQ(kMidiDecoder.read(sought.decoder.get(), played.data(), static_cast<long>(kRate)),
              static_cast<long>(kRate));
    // 2 s plus 77 frames lies inside the held note (0 to 3 s) and is not a round frame count.
    const uint64_t target = 2 * kRate + 77;
    ASSERT_TRUE(kMidiDecoder.seek(sought.decoder.get(), target));
    // Zeros stand in for the frames skipped by the seek, so sample indices match straightPcm. The
    // sizes must then be equal.
    std::vector<int16_t> soughtPcm(target * 2, 0);
    const std::vector<int16_t> rest = readAll(sought.decoder.get(), 4096);
    soughtPcm.insert(soughtPcm.end(), rest.begin(), rest.end());
    ASSERT_EQ(soughtPcm.size(), straightPcm.size());

    // The held note is not replayed: silence until the next note.
    EXPECT_GT(peakBetween(straightPcm, 2.0, 2.9), kSoundPeak);
    // Straight play is loud here (checked just above). Silence after the seek means a note begun
    // before the target is not started again.
    EXPECT_LE(peakBetween(soughtPcm, 2.1, 2.99), kSilencePeak);
    // The next note keeps the soft organ: same loudness as straight play.
    const double straightRms = rmsBetween(straightPcm, 4.05, 4.9);
    const double soughtRms = rmsBetween(soughtPcm, 4.05, 4.9);
    // The straight RMS must be clearly audible, so the ratio below does not divide by near zero.
    ASSERT_GT(straightRms, 50);
    // A ratio within 10% shows that program 19 and volume 60, set before the target, were applied
    // again after the seek.
    EXPECT_NEAR(soughtRms / straightRms, 1.0, 0.1);
}

TEST_F(MidiDecoder, SeekBoundsAndSeekToTheLastFrame)
{
    OpenedMidi midi = openMidi(folder.write("song.mid", noteRestNote()));
    ASSERT_TRUE(midi.decoder);
    const uint64_t total = midi.info.totalFrames;
    // totalFrames is one past the last frame, so seeking there is refused. UINT64_MAX is refused
    // too.
    EXPECT_FALSE(kMidiDecoder.seek(midi.decoder.get(), total));
    EXPECT_FALSE(kMidiDecoder.seek(midi.decoder.get(), UINT64_MAX));
    ASSERT_TRUE(kMidiDecoder.seek(midi.decoder.get(), total - 1));
    int16_t frames[2 * 16];
    // Sixteen frames are asked for, but only the last frame remains.
    EXPECT_EQ(kMidiDecoder.read(midi.decoder.get(), frames, 16), 1);
    EXPECT_EQ(kMidiDecoder.read(midi.decoder.get(), frames, 16), 0);
    // Seeking back to 0 after reaching the end must give the whole song again.
    ASSERT_TRUE(kMidiDecoder.seek(midi.decoder.get(), 0));
    EXPECT_EQ(readAll(midi.decoder.get(), 777).size(), total * 2);
}

TEST_F(MidiDecoder, OpenFailsCleanlyWithoutAUsableSoundfontOrFile)
{
    const std::string song = folder.write("song.mid", noteRestNote());
    const std::string notSoundfont = folder.write("broken.sf2", Bytes(4096, 0x55));
    DecoderInfo info;
    // An empty soundfont path, bytes that are not a soundfont, and a missing file must each give
    // null.
    EXPECT_EQ(openMidiWithSoundfont(song.c_str(), "", &info), nullptr);
    EXPECT_EQ(openMidiWithSoundfont(song.c_str(), notSoundfont, &info), nullptr);
    EXPECT_EQ(openMidiWithSoundfont(song.c_str(), (folder.path() / "missing.sf2").string(), &info), nullptr);

    const std::string zeroTracks = folder.write("zero.mid", header(0, 0, 96));
    // Starts with the header magic, then has only five more bytes: too few for a header.
    const std::string randomBytes = folder.write("random.mid", Bytes{'M', 'T', 'h', 'd', 0x13, 0x77, 0xF0, 0x01, 0x99});
    for (const std::string &path :
         {zeroTracks, randomBytes, folder.path().string(), (folder.path() / "missing.mid").string()}) {
        EXPECT_EQ(kMidiDecoder.open(path.c_str(), &info), nullptr) << path;
    }
}

TEST_F(MidiDecoder, SoundfontSearchPrefersTheDefaultThenTheFirstByName)
{
    // Both an empty folder and a missing folder give an empty string.
    EXPECT_EQ(findSoundfont(folder.path().c_str()), "");
    EXPECT_EQ(findSoundfont((folder.path() / "missing").c_str()), "");
    folder.write("b.sf2", {1});
    folder.write("a.sf2", {1});
    folder.write("0.sf3", {1});
    // The files hold one byte each, so the choice goes by name. a.sf2 wins over b.sf2, and 0.sf3
    // is passed over although it sorts first.
    EXPECT_EQ(findSoundfont(folder.path().c_str()), (folder.path() / "a.sf2").string());
    folder.write("default-GM.sf2", {1});
    // default-GM.sf2 is chosen over a.sf2, which sorts before it.
    EXPECT_EQ(findSoundfont(folder.path().c_str()), (folder.path() / "default-GM.sf2").string());
}

// Three decoders on the same file must each match the single-thread reference, read in 512-frame
// chunks.
TEST_F(MidiDecoder, StreamsDecodeSideBySideInTheirOwnThreads)
{
    const std::string path = folder.write("song.mid", noteRestNote());
    OpenedMidi reference = openMidi(path);
    ASSERT_TRUE(reference.decoder);
    const std::vector<int16_t> expected = readAll(reference.decoder.get(), 4096);

    constexpr int kStreams = 3;
    std::vector<OpenedMidi> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(openMidi(path));
        ASSERT_TRUE(streams.back().decoder);
    }
    std::vector<std::vector<int16_t>> results(kStreams);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i)
        threads.emplace_back([&, i] { results[i] = readAll(streams[i].decoder.get(), 512); });
    // Join every thread before any result is read.
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kStreams; ++i)
        EXPECT_TRUE(results[i] == expected) << "stream " << i;
}

} // namespace
} // namespace engine
