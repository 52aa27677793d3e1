// FluidSynth is mapped into the process with the first MIDI file, not before: a player that
// never opens one never pays for loading it. One program of its own, so no other test has
// opened a MIDI file in the process first.
#include "../src/decoder_midi.h"
#include "../src/fluidsynth_library.h"
#include "midi_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

using namespace midi_fixture;

bool fluidSynthMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libfluidsynth") != std::string::npos)
            return true;
    return false;
}

TEST(FluidSynthLoading, WaitsForTheFirstMidiFileThenPlaysIt)
{
    TempFolder folder;
    Track track;
    track.event(0, {0x90, 60, 110}).event(480, {0x80, 60, 0}).end(0);
    const std::string song = folder.write("song.mid", midiFile(0, 480, {track}));
    const std::string notMidi = folder.write("song.wav", Bytes(1024, 0x11));

    DecoderInfo info;
    EXPECT_EQ(kMidiDecoder.open(notMidi.c_str(), &info), nullptr);
    EXPECT_FALSE(fluidSynthMapped()) << "loaded before any MIDI file was opened";

    Decoder *decoder = kMidiDecoder.open(song.c_str(), &info);
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(fluidSynthMapped());
    std::vector<int16_t> pcm(size_t(kMidiSampleRate) / 2 * 2);
    ASSERT_EQ(kMidiDecoder.read(decoder, pcm.data(), long(pcm.size() / 2)), long(pcm.size() / 2));
    EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 1000) << "the note is heard";
    kMidiDecoder.close(decoder);
}

TEST(FluidSynthLoading, RefusesAMissingLibraryOrOneWithoutTheCalls)
{
    EXPECT_FALSE(loadFluidSynth("libfluidsynth-that-is-not-there.so.0"));
    EXPECT_FALSE(loadFluidSynth("libm.so.6"));
}

} // namespace
} // namespace engine
