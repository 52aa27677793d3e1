// Test helpers: generated sound files in a temporary folder, and analysis of
// the raw 16-bit stereo output that SDL's disk driver writes.
#pragma once

#include "audio_engine.h"
#include "tests/lib/temp_folder.h"
#include "tests/lib/test_sound.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

namespace fs = std::filesystem;

using test_kit::Tone;
using test_kit::toneSamples;

class TempFolder : public test_kit::TempFolder {
public:
    TempFolder() : test_kit::TempFolder("engine-test") {}
    fs::path operator/(const std::string &name) const { return path() / name; }
};

inline void writeSamples(const fs::path &path, const std::vector<int16_t> &samples, int rate, int channels)
{
    ASSERT_TRUE(test_kit::writeWav(path, samples, rate, channels)) << path;
}

inline void writeWav(const fs::path &path, const Tone &tone)
{
    writeSamples(path, toneSamples(tone), tone.rate, tone.channels);
}

inline void encodeMp3(const fs::path &wav, const fs::path &mp3, const std::string &lameOptions = "")
{
    const std::string command = "lame --quiet -b 192 " + lameOptions + " '" + wav.string() + "' '" + mp3.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Encodes a WAV of the tone with lame at 192 kbit/s (LAME tag with delay and padding).
inline void writeMp3(const fs::path &path, const Tone &tone, const std::string &lameOptions = "")
{
    const fs::path wav = path.string() + ".source.wav";
    writeWav(wav, tone);
    encodeMp3(wav, path, lameOptions);
    fs::remove(wav);
}

inline std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string randomBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (char &byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 16);
    }
    return bytes;
}

inline std::string id3v1Tag(const std::string &title)
{
    std::string tag = "TAG" + title;
    tag.resize(128, '\0');
    return tag;
}

// Polls `condition` every 10 ms until it holds or `seconds` have passed.
inline bool waitFor(const std::function<bool()> &condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool playToEnd(HSTREAM stream, double timeoutSeconds)
{
    return waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }, timeoutSeconds);
}

class CapturedOutput;

// A suite whose engine plays into SDL's disk driver at 44.1 kHz, into a file of
// this process's own that outputFile() names.
class DiskOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        outputFile() = fs::temp_directory_path() / ("engine-disk-" + std::to_string(getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", outputFile().c_str(), 1);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    static void TearDownTestSuite() { fs::remove(outputFile()); }
    static fs::path &outputFile()
    {
        static fs::path path;
        return path;
    }
    // Plays the stream to its end, calling `during` every 10 ms with the seconds since
    // it started, and captures what was written from the start to a little past the end.
    CapturedOutput playAndCapture(HSTREAM stream, const std::function<void(double)> &during = {});
    double playTimeoutSeconds = 20;
};

// A stretch of one channel of the captured output.
struct Channel {
    std::vector<int16_t> samples;
    int rate = 44100;

    int peak() const
    {
        int best = 0;
        for (int16_t sample : samples)
            best = std::max(best, std::abs(int(sample)));
        return best;
    }
    // Rising zero crossings per second.
    double frequencyByCrossings() const
    {
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            crossings += samples[i - 1] < 0 && samples[i] >= 0;
        return samples.empty() ? 0.0 : crossings * double(rate) / double(samples.size());
    }
    // Share of the signal's energy at `frequency` (Goertzel), 0..1.
    double energyShareAt(double frequency) const
    {
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
        double previous = 0.0, beforePrevious = 0.0, total = 0.0;
        for (int16_t sample : samples) {
            const double current = sample + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
            total += double(sample) * sample;
        }
        const double power =
            previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        return total > 0.0 ? 2.0 * power / (double(samples.size()) * total) : 0.0;
    }
};

// The output SDL's disk driver writes, read back as stereo frames.
class CapturedOutput {
public:
    explicit CapturedOutput(const fs::path &file) : file_(file) {}

    // Frames written so far; a mark to read from later.
    size_t framesSoFar() const { return test_kit::DiskOutput(file_).frames(); }
    void read(size_t fromFrame)
    {
        const std::vector<int16_t> samples = test_kit::DiskOutput(file_).samplesFrom(fromFrame);
        left.samples.clear();
        right.samples.clear();
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            left.samples.push_back(samples[i]);
            right.samples.push_back(samples[i + 1]);
        }
    }
    // [first, last] frames louder than `threshold` in either channel; empty when silent.
    std::pair<size_t, size_t> soundingRange(int threshold = 64) const
    {
        size_t first = left.samples.size(), last = 0;
        for (size_t i = 0; i < left.samples.size(); ++i)
            if (std::abs(int(left.samples[i])) > threshold || std::abs(int(right.samples[i])) > threshold) {
                first = std::min(first, i);
                last = i;
            }
        return {first, last};
    }
    Channel slice(const Channel &channel, size_t from, size_t to) const
    {
        Channel part;
        part.rate = channel.rate;
        part.samples.assign(channel.samples.begin() + long(from), channel.samples.begin() + long(to));
        return part;
    }

    Channel left, right;

private:
    fs::path file_;
};

inline CapturedOutput DiskOutputTest::playAndCapture(HSTREAM stream, const std::function<void(double)> &during)
{
    CapturedOutput output(outputFile());
    const size_t mark = output.framesSoFar();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(BASS_ChannelPlay(stream, 0));
    EXPECT_TRUE(waitFor(
        [&] {
            if (during)
                during(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
        },
        playTimeoutSeconds));
    // What was mixed before the end still reaches the file: about 150 ms more of output.
    constexpr size_t trailingFrames = 44100 * 150 / 1000;
    EXPECT_TRUE(test_kit::DiskOutput(outputFile())
                    .waitForFramesAfter(output.framesSoFar(), trailingFrames, std::chrono::seconds(5)));
    output.read(mark);
    return output;
}

} // namespace fixtures
