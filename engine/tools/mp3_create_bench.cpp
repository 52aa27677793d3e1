// mp3-create-bench: how long BASS_StreamCreateFile takes on a very large MP3,
// clean and with junk between its frames, and how long until the exact length
// (what mpg123's full scan counts) is known. Makes both files in a temporary
// folder (sox, lame) and removes them afterwards.
//
//   mp3-create-bench [megabytes per file, default 1024] [runs, default 7]
#include "audio_engine.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kClipSeconds = 30.0;
// Each damaged copy is followed by this many bytes of junk, so a damaged file holds fewer audio
// frames per megabyte than the clean one.
constexpr size_t kJunkBytes = 3000;
// A run that has not reached the scanned length after this many seconds counts as failed.
constexpr double kExactLengthDeadlineSeconds = 120.0;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same seed always gives the same bytes, so each block is reproducible. The mask keeps every
// byte below 0x80.
std::string junk(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (char &byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>((seed >> 16) & 0x7F); // no frame sync: mpg123 skips it and goes on
    }
    return bytes;
}

// Copies of a tagless clip up to `bytes`, with a block of junk after each copy when `damaged`.
bool makeBigFile(const fs::path &clip, const fs::path &out, uint64_t bytes, bool damaged)
{
    const std::string frames = readAll(clip);
    if (frames.empty())
        return false;
    std::ofstream file(out, std::ios::binary);
    uint64_t written = 0;
    // The loop stops only after the copy that passes `bytes`, so the file can overshoot by up to
    // one copy plus its junk. If `bytes` is 0, the file is left empty.
    for (unsigned copy = 0; written < bytes; ++copy) {
        file.write(frames.data(), std::streamsize(frames.size()));
        written += frames.size();
        if (damaged) {
            // Seeding with copy + 1 makes every block different and keeps the seed from starting
            // at zero.
            const std::string block = junk(kJunkBytes, copy + 1);
            file.write(block.data(), std::streamsize(block.size()));
            written += block.size();
        }
    }
    // The stream's state after all writes, so a failed write anywhere reports false.
    return bool(file);
}

// The length in bytes of 16-bit PCM that mpg123's full scan gives, as the engine decodes it.
uint64_t scannedLengthBytes(const fs::path &path, double *seconds)
{
    const auto started = Clock::now();
    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0);
    // This caps how many bytes mpg123 searches for the next frame when it meets junk.
    mpg123_param(handle, MPG123_RESYNC_LIMIT, 1 << 17, 0);
    uint64_t bytes = 0;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK &&
        mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && mpg123_scan(handle) == MPG123_OK)
        bytes = uint64_t(mpg123_length(handle)) * uint64_t(channels) * 2;
    mpg123_delete(handle);
    *seconds = Seconds(Clock::now() - started).count();
    return bytes;
}

struct Figures {
    std::vector<double> create, exact, release;
};

// With an even count this takes the upper middle value; for four values it takes the third
// smallest. With no values it gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

bool measure(const fs::path &path, uint64_t exactBytes, int runs, Figures *figures)
{
    for (int run = 0; run < runs; ++run) {
        const auto started = Clock::now();
        const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        const auto created = Clock::now();
        if (!stream)
            return false;
        // The timer starts before the create call, so `exact` includes the create time. The loop
        // polls once per millisecond until the reported length matches the scan.
        while (BASS_ChannelGetLength(stream, BASS_POS_BYTE) != exactBytes &&
               Seconds(Clock::now() - started).count() < kExactLengthDeadlineSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto exact = Clock::now();
        const bool reached = BASS_ChannelGetLength(stream, BASS_POS_BYTE) == exactBytes;
        // Freed at once again, while a scan would still run.
        const HSTREAM early = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        const auto freeing = Clock::now();
        BASS_StreamFree(early);
        // Release is recorded even on a run that then fails, while create and exact are recorded
        // only on success.
        figures->release.push_back(Seconds(Clock::now() - freeing).count());
        // Both streams are freed before the check, so a failing run returns without leaving a
        // stream open.
        BASS_StreamFree(stream);
        if (!reached)
            return false;
        figures->create.push_back(Seconds(created - started).count());
        figures->exact.push_back(Seconds(exact - started).count());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric argument gives 0 megabytes, which produces empty files that are reported as
    // failed.
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    // An overwrite flag of 0 keeps any driver the caller already set.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string pattern = (fs::temp_directory_path() / "mp3-create-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so `pattern` then names the new folder.
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    const fs::path clip = folder / "clip.mp3";
    const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + (folder / "clip.wav").string() + "' synth " +
                             std::to_string(kClipSeconds) + " sine 440 sine 660 && lame --quiet -t -b 192 '" +
                             (folder / "clip.wav").string() + "' '" + clip.string() + "'";
    // If sox, lame or BASS_Init fails, status is left non-zero, and the loop below then skips both
    // cases.
    int status = std::system(make.c_str());
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        status = 1;
    struct Case {
        const char *name;
        bool damaged;
    };
    for (const Case &test : {Case{"clean.mp3", false}, Case{"junk-between-frames.mp3", true}}) {
        if (status != 0)
            break;
        const fs::path path = folder / test.name;
        // Shifting by 20 turns megabytes into bytes: 1024 becomes 1,073,741,824.
        if (!makeBigFile(clip, path, megabytes << 20, test.damaged)) {
            status = 1;
            break;
        }
        double scanSeconds = 0;
        const uint64_t exactBytes = scannedLengthBytes(path, &scanSeconds);
        Figures figures;
        if (exactBytes == 0 || !measure(path, exactBytes, runs, &figures)) {
            std::printf("%s: failed\n", test.name);
            status = 1;
        } else {
            std::printf("%s (%.0f MB, %d runs; mpg123_scan alone %.3f s)\n", test.name,
                        double(fs::file_size(path)) / (1 << 20), runs, scanSeconds);
            std::printf("  BASS_StreamCreateFile    median %8.2f ms  worst %8.2f ms\n", 1000 * median(figures.create),
                        1000 * worst(figures.create));
            std::printf("  until the exact length   median %8.2f ms  worst %8.2f ms\n", 1000 * median(figures.exact),
                        1000 * worst(figures.exact));
            std::printf("  BASS_StreamFree at once  median %8.2f ms  worst %8.2f ms\n", 1000 * median(figures.release),
                        1000 * worst(figures.release));
        }
        // Each big file is removed before the next one is made, so only one exists at a time.
        fs::remove(path);
    }
    std::error_code ignored;
    // The error_code form keeps a cleanup failure from throwing, so the exit status still comes
    // from the runs.
    fs::remove_all(folder, ignored);
    return status;
}
