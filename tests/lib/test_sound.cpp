/*
 * Builds tone samples and writes them as 16-bit WAV files through the demo writer, and reads back
 * the raw file SDL's disk driver fills. DiskOutput only looks at the file: frames() gives a mark,
 * waitForFramesAfter polls its size every 5 ms until enough frames follow the mark, and
 * samplesFrom then reads the samples after it.
 */
#include "tests/lib/test_sound.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>

#include "tools/demo/demo_tracks.h"

namespace test_kit {

namespace {

// Two channels of 16-bit samples, so the disk file is always read as stereo.
constexpr size_t kBytesPerFrame = 4;

} // namespace

std::vector<int16_t> toneSamples(const Tone &tone)
{
    // Example: 0.5 s at 44100 Hz gives 22050 frames; a fraction of a frame is dropped.
    const auto frames = static_cast<size_t>(tone.seconds * tone.rate);
    const auto channels = static_cast<size_t>(tone.channels);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double wave = std::sin(2.0 * std::numbers::pi * tone.frequency * double(i) / tone.rate);
        // Mono tones use only the left amplitude; with more than two channels the channels after
        // the first stay zero.
        samples[i * channels] = static_cast<int16_t>(std::lround(wave * tone.leftAmplitude * kFullScale));
        if (channels == 2)
            samples[i * 2 + 1] = static_cast<int16_t>(std::lround(wave * tone.rightAmplitude * kFullScale));
    }
    return samples;
}

bool writeWav(const fs::path &path, const std::vector<int16_t> &samples, int rate, int channels)
{
    return demo::writeWav16(path.string(), rate, channels, samples);
}

bool writeToneWav(const fs::path &path, const Tone &tone)
{
    return writeWav(path, toneSamples(tone), tone.rate, tone.channels);
}

size_t DiskOutput::frames() const
{
    std::error_code error;
    const auto bytes = fs::file_size(file_, error);
    // A file that does not exist yet counts as 0 frames instead of failing.
    return error ? 0 : static_cast<size_t>(bytes) / kBytesPerFrame;
}

bool DiskOutput::waitForFramesAfter(size_t mark, size_t count, std::chrono::milliseconds timeout,
                                    const std::function<void()> &meanwhile) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is checked only after a short look, so frames already written return true even
    // with a zero timeout.
    while (frames() < mark + count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<int16_t> DiskOutput::samplesFrom(size_t from) const
{
    std::ifstream in(file_, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const size_t frameCount = bytes.size() / kBytesPerFrame;
    // A mark past what is written gives an empty result instead of reading past the end; a
    // trailing partial frame is left out.
    const size_t first = std::min(from, frameCount);
    std::vector<int16_t> samples((frameCount - first) * 2);
    std::memcpy(samples.data(), bytes.data() + first * kBytesPerFrame, samples.size() * sizeof(int16_t));
    return samples;
}

} // namespace test_kit
