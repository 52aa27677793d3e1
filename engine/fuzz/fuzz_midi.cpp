// libFuzzer target: the MIDI decoder through a real file and a real synth. What
// the reader accepts must open, report the reader's length, and read, seek and
// end exactly there. Only a few milliseconds are rendered at each place (the
// schedule as a whole is fuzz_midi_schedule's job), and the synth loads a tiny
// soundfont of our own instead of the GM one, so each input costs little.
#include "decoder_midi.h"
#include "fuzz_decoder.h"
#include "midi_file.h"
#include "tiny_soundfont.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Odd sizes, so reads start and end inside the synth's 64-frame blocks.
constexpr long kReadSizes[] = {1, 100, 200};

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

const std::string &soundfontPath()
{
    static const fuzzing::ScratchFile file;
    static const std::string path = [] {
        const std::vector<unsigned char> bytes = fuzzing::tinySoundfont();
        file.write(bytes.data(), bytes.size());
        return std::string(file.path());
    }();
    return path;
}

// Reads a little at `position`, in the sizes above; each read gives what was asked
// for, or what is left of the song.
void readALittle(engine::Decoder *decoder, uint64_t position, uint64_t totalFrames)
{
    int16_t frames[2 * 200];
    for (const long size : kReadSizes) {
        const long want = static_cast<long>(std::min<uint64_t>(uint64_t(size), totalFrames - position));
        const long got = engine::kMidiDecoder.read(decoder, frames, size);
        check(got == want, "a read gives what is asked for, up to the end");
        position += uint64_t(got);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    engine::MidiSong song;
    if (engine::parseMidiFile(data, size, &song) != engine::MidiParseResult::Ok)
        return 0;

    fuzzing::inputFile().write(data, size);
    engine::DecoderInfo info;
    engine::Decoder *decoder = engine::openMidiWithSoundfont(fuzzing::inputFile().path(), soundfontPath(), &info);
    check(decoder != nullptr, "what the reader accepts opens");
    check(info.sampleRate == engine::kMidiSampleRate && info.channels == 2, "the format is 44100 Hz stereo");
    check(info.totalFrames == song.endFrame + engine::kMidiReleaseFrames, "the length is the reader's");

    readALittle(decoder, 0, info.totalFrames);
    // A seek off a block boundary, then near the end, where the reads run out.
    const uint64_t middle = info.totalFrames / 2 + 7;
    check(engine::kMidiDecoder.seek(decoder, middle), "a seek inside the song works");
    readALittle(decoder, middle, info.totalFrames);
    const uint64_t nearEnd = info.totalFrames - std::min<uint64_t>(info.totalFrames, 150);
    check(engine::kMidiDecoder.seek(decoder, nearEnd), "a seek near the end works");
    readALittle(decoder, nearEnd, info.totalFrames);
    int16_t frame[2];
    check(engine::kMidiDecoder.read(decoder, frame, 1) == 0, "nothing reads past the end");
    check(!engine::kMidiDecoder.seek(decoder, info.totalFrames), "no seek to the end itself");
    engine::kMidiDecoder.close(decoder);
    return 0;
}
