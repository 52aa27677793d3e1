// Sound for the tests: plain tones and WAV files written through the demo
// tracks' writer, and the raw output SDL's disk driver writes (16-bit stereo,
// interleaved), read back. Needs no Qt, so the engine's own tests use it too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace test_kit {

namespace fs = std::filesystem;

constexpr int kFullScale = 32767;

// A sine without fades, so every frame of it sounds from the first on.
struct Tone {
    double frequency = 440.0;
    double seconds = 1.0;
    int rate = 44100;
    int channels = 2;
    double leftAmplitude = 0.5; // of full scale; mono files use this one
    double rightAmplitude = 0.5;
};

// Interleaved 16-bit samples of the tone.
std::vector<int16_t> toneSamples(const Tone &tone);
// Interleaved 16-bit samples, written as they are. False on failure.
bool writeWav(const fs::path &path, const std::vector<int16_t> &samples, int rate, int channels);
bool writeToneWav(const fs::path &path, const Tone &tone);

// The file SDL's disk driver writes to (SDL_DISKAUDIOFILE), as stereo frames.
class DiskOutput {
public:
    explicit DiskOutput(fs::path file) : file_(std::move(file)) {}

    const fs::path &file() const { return file_; }
    // Frames written so far; a mark to read or wait from.
    size_t frames() const;
    // Waits until the driver has written `count` frames past `mark`, calling
    // `meanwhile` (if any) between looks; false when `timeout` passes first. The
    // driver writes at the output's pace, so this is how a test lets a stretch of
    // sound be heard without a fixed sleep.
    bool waitForFramesAfter(size_t mark, size_t count, std::chrono::milliseconds timeout,
                            const std::function<void()> &meanwhile = {}) const;
    // Interleaved samples from frame `from` to what is written now.
    std::vector<int16_t> samplesFrom(size_t from) const;

private:
    fs::path file_;
};

} // namespace test_kit
