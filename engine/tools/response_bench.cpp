// How soon a call changes the output, measured in the output itself.
//
// SDL's disk driver runs the engine's callback, writes the whole device buffer
// to its file and then sleeps for the buffer's duration. A thread here polls the
// file's size every half millisecond and logs when each size was first seen.
// The test tracks are steady sine tones whose pitch and level tell every state
// apart: track A is 2205 Hz at half scale for 20 s, then at a fifth for 20 s,
// over and over for 4 minutes; track B is 1470 Hz at 0.3 throughout.
//
// For each call the bench notes the time just before it, then looks, from the
// first device buffer not yet in the file at that time, for the first buffer
// that shows the new state: all zero for pause; otherwise the expected pitch
// and level in the buffer's last 120 frames (whole periods of both tones, and
// after the 10 ms volume ramp). The engine changes its output only at a
// buffer's start, so that buffer's first frame is the first changed frame; the
// figure is the time from the call to that frame's first appearing in the file
// (late by at most one poll). A real device plays that buffer after the ones
// queued before it, so it is heard up to about one buffer later, plus the sound
// server's own latency. Each call is made after the output has shown the old
// state for two whole buffers, at a point of the buffer period that differs
// from call to call and covers the period evenly.
#include "response_bench.h"

#include "audio_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr uint64_t kFrameBytes = kChannels * sizeof(int16_t);
constexpr double kFullScale = 32768.0;
constexpr int kTrialsPerKind = 20;
constexpr double kGoalMilliseconds = 60.0;
constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kChangeTimeout = std::chrono::seconds(3);
constexpr auto kSettleTimeout = std::chrono::seconds(5);
constexpr int kSettledBuffers = 2;
constexpr uint32_t kTailFrames = 120;
constexpr double kRegionSeconds = 20.0;
constexpr int kRegionPairs = 6;
constexpr double kStartSeconds = 1.0; // where trials in a region begin, clear of its edge
constexpr double kRegionMargin = 5.0; // seconds before a region's end at which the trials go back to its start
constexpr double kPlayerVolume = 0.8;
constexpr double kLoweredVolume = 0.25;
constexpr int kStepsForBufferSize = 40;

struct Tone {
    int periodFrames;
    double amplitude; // of full scale
};
constexpr Tone kLoudA{20, 0.5}, kQuietA{20, 0.2}, kToneB{30, 0.3};
static_assert(kTailFrames % 20 == 0 && kTailFrames % 30 == 0, "the tail holds whole periods of every tone");

// What a device buffer shows: silence, or a tone with its gain in a range.
struct Look {
    bool silent;
    Tone tone;
    double lowestGain;
    double highestGain;
};

Look silence()
{
    return {true, {}, 0.0, 0.0};
}
Look toneAt(Tone tone, double gain)
{
    return {false, tone, gain * 0.85, gain * 1.15};
}
// A new track's own gain ramps from 1 to the player's volume set just after play.
Look newTrack(Tone tone)
{
    return {false, tone, 0.5, 1.15};
}

bool shows(const std::vector<int16_t> &buffer, const Look &look)
{
    if (look.silent)
        return std::all_of(buffer.begin(), buffer.end(), [](int16_t sample) { return sample == 0; });
    const size_t frames = buffer.size() / kChannels;
    if (frames < kTailFrames)
        return false;
    double squares = 0;
    int crossings = 0;
    for (size_t i = frames - kTailFrames; i < frames; ++i) {
        squares += double(buffer[2 * i]) * buffer[2 * i] + double(buffer[2 * i + 1]) * buffer[2 * i + 1];
        if (i > frames - kTailFrames && (buffer[2 * i] >= 0) != (buffer[2 * i - 2] >= 0))
            ++crossings;
    }
    const double rms = std::sqrt(squares / (2.0 * kTailFrames));
    const double toneRms = look.tone.amplitude * kFullScale / std::sqrt(2.0);
    const int toneCrossings = int(2 * kTailFrames) / look.tone.periodFrames;
    return std::abs(crossings - toneCrossings) <= 1 && rms >= toneRms * look.lowestGain &&
           rms <= toneRms * look.highestGain;
}

std::string diskFile;
std::atomic<bool> diskFileUnbuffered{false};

// The disk driver writes through a stdio stream, whose block buffer would hold a
// device buffer back until later ones fill it; unbuffered, each device buffer
// reaches the file as the driver hands it over.
FILE *unbufferIfDiskFile(FILE *file, const char *path)
{
    if (file && !diskFile.empty() && path && diskFile == path && setvbuf(file, nullptr, _IONBF, 0) == 0)
        diskFileUnbuffered = true;
    return file;
}

} // namespace

// The executable's own fopen comes before libc's for SDL too.
extern "C" FILE *fopen(const char *path, const char *mode)
{
    using Open = FILE *(*)(const char *, const char *);
    static const Open libcOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen"));
    return unbufferIfDiskFile(libcOpen(path, mode), path);
}

extern "C" FILE *fopen64(const char *path, const char *mode)
{
    using Open = FILE *(*)(const char *, const char *);
    static const Open libcOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen64"));
    return unbufferIfDiskFile(libcOpen(path, mode), path);
}

namespace {

// The disk driver's file as it grows: a thread polls its size and logs when
// each size was first seen.
class OutputWatch {
public:
    explicit OutputWatch(fs::path path) : path_(std::move(path)), thread_([this] { poll(); }) {}
    ~OutputWatch()
    {
        stopping_ = true;
        thread_.join();
        if (file_ >= 0)
            close(file_);
    }
    OutputWatch(const OutputWatch &) = delete;
    OutputWatch &operator=(const OutputWatch &) = delete;

    uint64_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return log_.empty() ? 0 : log_.back().bytes;
    }
    size_t sizesSeen() const
    {
        std::lock_guard lock(mutex_);
        return log_.size();
    }
    // The file was rewritten from its start: offsets no longer mean the same frames.
    bool restarted() const { return restarted_; }

    // When the file was first seen holding more than `offset` bytes.
    std::optional<Clock::time_point> appeared(uint64_t offset) const
    {
        std::lock_guard lock(mutex_);
        const auto found = std::upper_bound(log_.begin(), log_.end(), offset,
                                            [](uint64_t value, const Entry &entry) { return value < entry.bytes; });
        if (found == log_.end())
            return std::nullopt;
        return found->time;
    }

    // The size step seen most often: one device buffer each time the driver writes.
    uint64_t commonStep() const
    {
        std::lock_guard lock(mutex_);
        std::map<uint64_t, int> counts;
        for (size_t i = 1; i < log_.size(); ++i)
            ++counts[log_[i].bytes - log_[i - 1].bytes];
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        return most == counts.end() ? 0 : most->first;
    }

    // Buffers per second over the log.
    double stepsPerSecond(uint64_t stepBytes) const
    {
        std::lock_guard lock(mutex_);
        if (log_.size() < 2 || stepBytes == 0)
            return 0.0;
        const double seconds = std::chrono::duration<double>(log_.back().time - log_.front().time).count();
        return double(log_.back().bytes - log_.front().bytes) / double(stepBytes) / seconds;
    }

    bool read(uint64_t offset, std::vector<int16_t> *out)
    {
        if (file_ < 0)
            file_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const size_t wanted = out->size() * sizeof(int16_t);
        return file_ >= 0 && pread(file_, out->data(), wanted, off_t(offset)) == ssize_t(wanted);
    }

private:
    struct Entry {
        uint64_t bytes;
        Clock::time_point time;
    };

    void poll()
    {
        while (!stopping_) {
            struct stat status {};
            if (stat(path_.c_str(), &status) == 0) {
                const auto seen = Clock::now();
                const uint64_t size = uint64_t(status.st_size);
                std::lock_guard lock(mutex_);
                if (!log_.empty() && size < log_.back().bytes)
                    restarted_ = true;
                if (log_.empty() || size != log_.back().bytes)
                    log_.push_back({size, seen});
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    const fs::path path_;
    mutable std::mutex mutex_;
    std::vector<Entry> log_;
    std::atomic<bool> restarted_{false};
    std::atomic<bool> stopping_{false};
    int file_ = -1;
    std::thread thread_;
};

struct Kind {
    explicit Kind(const char *name) : name(name) {}
    const char *name;
    std::vector<double> responses; // call to the first changed frame in the file, ms
    std::vector<double> calls;     // call to its return, ms
    int misses = 0;
};

class Trials {
public:
    Trials(OutputWatch &watch, uint64_t bufferFrames)
        : watch_(watch), bufferBytes_(bufferFrames * kFrameBytes), bufferSeconds_(double(bufferFrames) / kRate)
    {}

    // Waits until the output has shown `look` for a few whole buffers in a row.
    bool settle(const Look &look)
    {
        const auto deadline = Clock::now() + kSettleTimeout;
        uint64_t next = watch_.bytes() / bufferBytes_;
        int inRow = 0;
        std::vector<int16_t> buffer(bufferBytes_ / sizeof(int16_t));
        while (Clock::now() < deadline && !watch_.restarted()) {
            for (; next < watch_.bytes() / bufferBytes_; ++next) {
                inRow = watch_.read(next * bufferBytes_, &buffer) && shows(buffer, look) ? inRow + 1 : 0;
                if (inRow >= kSettledBuffers)
                    return true;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }

    // Makes `call` at the kind's next point of the buffer period (golden-ratio
    // steps: evenly spread however many there are) and notes how long its
    // change took to reach the file.
    void measure(Kind &kind, const std::function<void()> &call, const Look &after)
    {
        const double goldenRatio = 0.618033988749895;
        const double phase = std::fmod((double(kind.responses.size() + kind.misses) + 0.5) * goldenRatio, 1.0);
        std::this_thread::sleep_for(std::chrono::duration<double>(phase * bufferSeconds_));
        // Buffers already in the file were mixed before the call.
        uint64_t next = watch_.bytes() / bufferBytes_;
        const auto called = Clock::now();
        call();
        const auto returned = Clock::now();
        std::vector<int16_t> buffer(bufferBytes_ / sizeof(int16_t));
        while (Clock::now() < called + kChangeTimeout && !watch_.restarted()) {
            for (; next < watch_.bytes() / bufferBytes_; ++next) {
                if (!watch_.read(next * bufferBytes_, &buffer) || !shows(buffer, after))
                    continue;
                const auto appeared = watch_.appeared(next * bufferBytes_);
                if (!appeared)
                    break;
                kind.responses.push_back(std::chrono::duration<double, std::milli>(*appeared - called).count());
                kind.calls.push_back(std::chrono::duration<double, std::milli>(returned - called).count());
                return;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        ++kind.misses;
    }

private:
    OutputWatch &watch_;
    const uint64_t bufferBytes_;
    const double bufferSeconds_;
};

bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

bool makeTracks(const fs::path &folder, const fs::path &trackA, const fs::path &trackB)
{
    const std::string loud = (folder / "loud.wav").string(), quiet = (folder / "quiet.wav").string();
    const std::string synth = "sox -q -V1 -n -r 44100 -c 2 ";
    const std::string encode = " | lame --quiet -b 192 - ";
    auto sine = [](Tone tone, double seconds) {
        return " synth " + std::to_string(seconds) + " sine " + std::to_string(kRate / tone.periodFrames) + " vol " +
               std::to_string(tone.amplitude);
    };
    return run(synth + "'" + loud + "'" + sine(kLoudA, kRegionSeconds)) &&
           run(synth + "'" + quiet + "'" + sine(kQuietA, kRegionSeconds)) &&
           run("sox -q -V1 '" + loud + "' '" + quiet + "' -t wav - repeat " + std::to_string(kRegionPairs - 1) +
               encode + "'" + trackA.string() + "'") &&
           run(synth + "-t wav -" + sine(kToneB, 2 * kRegionSeconds * kRegionPairs) + encode + "'" + trackB.string() +
               "'");
}

uint64_t bytesAt(double seconds)
{
    return uint64_t(seconds * kRate) * kFrameBytes;
}

double secondsHeard(HSTREAM stream)
{
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

// Brings the stream back to the start of its first region when it nears the second.
bool keepInFirstRegion(Trials &trials, HSTREAM stream, const Look &look)
{
    if (secondsHeard(stream) < kRegionSeconds - kRegionMargin)
        return true;
    BASS_ChannelSetPosition(stream, bytesAt(kStartSeconds), BASS_POS_BYTE);
    return trials.settle(look);
}

std::string medianAndWorst(std::vector<double> values)
{
    if (values.empty())
        return "n/a";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f ms", values[values.size() / 2], values.back());
    return text;
}

} // namespace

int responseBench()
{
    char pattern[] = "/tmp/engine-response-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path folder = pattern;
    const fs::path trackA = folder / "a.mp3", trackB = folder / "b.mp3";
    diskFile = (folder / "output.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::printf("response in the output: making tones in %s ...\n", folder.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    if (!makeTracks(folder, trackA, trackB) || !BASS_Init(-1, kRate, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "engine-bench: sox, lame and the disk driver are needed\n");
        fs::remove_all(folder, ignored);
        return 1;
    }
    OutputWatch watch(diskFile);
    HSTREAM current = BASS_StreamCreateFile(0, trackA.c_str(), 0, 0, 0);
    BASS_ChannelPlay(current, 0);
    const auto deadline = Clock::now() + kSettleTimeout;
    while (watch.sizesSeen() < kStepsForBufferSize && Clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    const uint64_t bufferFrames = watch.commonStep() / kFrameBytes;
    if (bufferFrames < kTailFrames || current == 0) {
        std::fprintf(stderr, "engine-bench: the disk driver's file does not grow by whole buffers\n");
        fs::remove_all(folder, ignored);
        return 1;
    }
    Trials trials(watch, bufferFrames);
    Kind pause{"pause"}, resume{"resume"}, volume{"volume 1 -> 0.25 -> 1"}, seek{"seek to another region"},
        track{"new track (free, create, play, volume)"};
    const Look loud = toneAt(kLoudA, 1.0);
    bool steady = trials.settle(loud);
    for (int i = 0; i < kTrialsPerKind && steady; ++i) {
        steady = keepInFirstRegion(trials, current, loud);
        trials.measure(
            pause, [&] { BASS_ChannelPause(current); }, silence());
        steady = steady && trials.settle(silence());
        trials.measure(
            resume, [&] { BASS_ChannelPlay(current, 0); }, loud);
        steady = steady && trials.settle(loud);
    }
    for (int i = 0; i < kTrialsPerKind && steady; ++i) {
        const bool lowering = i % 2 == 0;
        const Look before = toneAt(kLoudA, lowering ? 1.0 : kLoweredVolume);
        steady = keepInFirstRegion(trials, current, before);
        const float gain = float(lowering ? kLoweredVolume : 1.0);
        trials.measure(
            volume, [&] { BASS_ChannelSetAttribute(current, BASS_ATTRIB_VOL, gain); }, toneAt(kLoudA, gain));
        steady = steady && trials.settle(toneAt(kLoudA, gain));
    }
    for (int i = 0; i < kTrialsPerKind && steady; ++i) {
        const bool toSecond = i % 2 == 0;
        const uint64_t target = bytesAt(toSecond ? kRegionSeconds + kStartSeconds : kStartSeconds);
        const Look after = toneAt(toSecond ? kQuietA : kLoudA, 1.0);
        trials.measure(
            seek, [&] { BASS_ChannelSetPosition(current, target, BASS_POS_BYTE); }, after);
        steady = steady && trials.settle(after);
    }
    BASS_ChannelSetAttribute(current, BASS_ATTRIB_VOL, float(kPlayerVolume));
    BASS_ChannelSetPosition(current, bytesAt(kStartSeconds), BASS_POS_BYTE);
    steady = steady && trials.settle(toneAt(kLoudA, kPlayerVolume));
    for (int i = 0; i < kTrialsPerKind && steady; ++i) {
        const bool toB = i % 2 == 0;
        const fs::path &next = toB ? trackB : trackA;
        const Look after = newTrack(toB ? kToneB : kLoudA);
        trials.measure(
            track,
            [&] {
                BASS_StreamFree(current);
                current = BASS_StreamCreateFile(0, next.c_str(), 0, 0, 0);
                BASS_ChannelPlay(current, 0);
                BASS_ChannelSetAttribute(current, BASS_ATTRIB_VOL, float(kPlayerVolume));
            },
            after);
        steady = steady && trials.settle(after);
    }
    BASS_StreamFree(current);

    std::printf("device buffer %llu frames = %.1f ms; buffers written per second %.1f (%.1f nominal); "
                "disk file unbuffered: %s%s%s\n",
                static_cast<unsigned long long>(bufferFrames), 1000.0 * double(bufferFrames) / kRate,
                watch.stepsPerSecond(bufferFrames * kFrameBytes), double(kRate) / double(bufferFrames),
                diskFileUnbuffered ? "yes" : "NO (figures late by up to a buffer)",
                steady ? "" : "; the output never settled, trials cut short",
                watch.restarted() ? "; the file was rewritten from its start, figures unreliable" : "");
    std::printf("From each call to the first frame it changed appearing in the disk driver's file, %d calls each;\n"
                "a real device plays that frame up to a buffer later.\n",
                kTrialsPerKind);
    std::printf("\n%-52s %-22s %-22s %-8s %s\n", "call to first changed frame in the output", "median / worst",
                "the call itself", "goal", "met");
    bool allMet = steady && !watch.restarted();
    for (const Kind *kind : {&pause, &resume, &volume, &seek, &track}) {
        const bool met = kind->misses == 0 && !kind->responses.empty() &&
                         *std::max_element(kind->responses.begin(), kind->responses.end()) <= kGoalMilliseconds;
        allMet = allMet && met;
        std::string name = kind->name;
        if (kind->misses)
            name += " (" + std::to_string(kind->misses) + " never seen)";
        std::printf("%-52s %-22s %-22s %-8s %s\n", name.c_str(), medianAndWorst(kind->responses).c_str(),
                    medianAndWorst(kind->calls).c_str(), "<= 60 ms", met ? "yes" : "NO");
    }
    std::printf("%s\n", allMet ? "all responses within the goal" : "some responses NOT within the goal");
    fs::remove_all(folder, ignored);
    return 0;
}
