// engine-bench: the engine's figures in one run, printed side by side with
// their goals. Makes its own test files (sox, lame) in a temporary folder and
// plays through SDL's dummy driver unless SDL_AUDIODRIVER says otherwise; then
// runs itself again with --response, which measures through the disk driver
// how soon calls change the output (response_bench.cpp).
// Options: --quick (only the idle and playing CPU), --response (only that part).
#include "audio_engine.h"
#include "engine_stats.h"
#include "response_bench.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

namespace {

// The length of the synthesized source. The long files are made of 10 and 60 copies of it, which
// gives 10 and 60 minutes.
constexpr int kClipSeconds = 60;
constexpr int kLongClipCopies = 10;
constexpr int kHourClipCopies = 60;
// The number of warm play-latency trials. The end-delay loop runs a quarter of this, which is 5
// trials.
constexpr int kLatencyTrials = 20;
// creationMilliseconds opens the file one more time than this and drops the first timing.
constexpr int kCreationTrials = 5;
constexpr double kMemoryPlaySeconds = 3.0;
constexpr double kIdleSampleSeconds = 10.0;
constexpr double kBenchIdleGraceSeconds = 0.5; // the device's idle close, shortened to keep the run short
constexpr int kColdStartTrials = 5;
// decodeFloorSeconds keeps the lowest of these runs.
constexpr int kDecodeFloorRuns = 3;

// One row of the final table. met is printed as "yes" or "NO".
struct Figure {
    std::string what;
    std::string measured;
    std::string goal;
    bool met;
};

// User plus system CPU from getrusage. who is RUSAGE_SELF for the whole process or RUSAGE_THREAD
// for the calling thread. Seconds and microseconds are summed separately: user 1 s 600000 µs plus
// system 0 s 500000 µs gives 1 + 1.1 = 2.1.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The second field of statm is the number of resident pages. For example, 2560 pages of 4096 bytes
// is 10 MB. If the file can't be read, the result is 0.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds each thread of this process has run so far, by thread name and
// id; the main thread, which makes the calls, is named "caller".
std::map<std::string, double> threadCpuSeconds()
{
    std::map<std::string, double> seconds;
    // The main thread's task id equals the process id.
    const std::string mainThread = std::to_string(getpid());
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::string name = "caller";
        if (task.path().filename() != mainThread)
            std::getline(std::ifstream(task.path() / "comm"), name);
        double nanoseconds = 0;
        // The first field of schedstat is the time on the CPU in nanoseconds.
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        // The task id is appended so that threads sharing a name stay separate keys.
        seconds[name + " (" + task.path().filename().string() + ")"] = nanoseconds / 1e9;
    }
    return seconds;
}

// CPU seconds between two threadCpuSeconds() readings of the threads whose name starts with `prefix`.
double threadGroupSeconds(const std::map<std::string, double> &before, const std::map<std::string, double> &after,
                          const std::string &prefix)
{
    double total = 0;
    for (const auto &[name, seconds] : after) {
        // rfind at position 0 is a prefix test.
        if (name.rfind(prefix, 0) != 0)
            continue;
        const auto earlier = before.find(name);
        // A thread started between the two readings counts in full. A thread that has already
        // exited is missing from after, so it counts nothing here.
        total += seconds - (earlier == before.end() ? 0.0 : earlier->second);
    }
    return total;
}

// Waits until the engine has closed its idle output device; false if it stays open.
bool waitForOutputClosed()
{
    // Polls every 20 ms for up to 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine::outputDeviceOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !engine::outputDeviceOpen();
}

bool run(const std::string &command)
{
    // The command goes through the shell. system returns the raw wait status, which is 0 only when
    // the command exits with 0.
    return std::system(command.c_str()) == 0;
}

std::string format(const char *pattern, double value)
{
    char text[64];
    // Text longer than 63 characters is cut off.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Handed to the spawned child so it inherits this environment, SDL_AUDIODRIVER included.
extern "C" char **environ;

// Runs a program to its end without a shell; its CPU seconds, or a negative
// number if it could not run or failed.
double childCpuSeconds(std::vector<std::string> arguments)
{
    // The arguments are taken by value so data() gives writable buffers that live until the spawn
    // returns.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp looks the program up in PATH.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    // wait4 reports the child's own rusage. An exit caused by a signal or a nonzero status gives
    // -1.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The least CPU of a few decodes of `path` by mpg123 alone: the floor any player pays.
double decodeFloorSeconds(const fs::path &path)
{
    std::vector<double> runs;
    for (int i = 0; i < kDecodeFloorRuns; ++i)
        runs.push_back(childCpuSeconds({"mpg123", "-q", "-t", path.string()}));
    // If any run failed, the minimum is negative, and main's decodeFloor > 0 test then marks the
    // CPU figure as not available.
    return *std::min_element(runs.begin(), runs.end());
}

// Reads the whole piece into memory and writes it copies times back to back.
void concatenate(const fs::path &piece, int copies, const fs::path &out)
{
    std::ifstream in(piece, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream file(out, std::ios::binary);
    for (int i = 0; i < copies; ++i)
        file.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes a MIDI variable-length number: 7 bits per byte, most significant first, with the top bit
// set on every byte but the last. For 480 (0x1E0), the last byte is 0x60, then 480 >> 7 = 3 puts
// 0x83 in front, so the output is 0x83 0x60.
void writeVariableLength(std::string &out, uint32_t value)
{
    std::string bytes(1, char(value & 0x7F));
    while (value >>= 7)
        bytes.insert(bytes.begin(), char((value & 0x7F) | 0x80));
    out += bytes;
}

// A format-0 MIDI file of one quarter-note scale per beat at 120 bpm.
void writeMidi(const fs::path &out, int minutes)
{
    constexpr int ticksPerQuarter = 480;
    std::string track;
    // Without a tempo event MIDI plays at 120 bpm, so 120 quarter notes make one minute; 10
    // minutes gives 1200 notes.
    const int notes = minutes * 120;
    for (int i = 0; i < notes; ++i) {
        // Keys cycle through 60 to 71.
        const char note = char(60 + i % 12);
        // Each note-on has delta 0, and each note-off comes 480 ticks, one quarter note, later.
        writeVariableLength(track, 0);
        track += {char(0x90), note, char(100)};
        writeVariableLength(track, ticksPerQuarter);
        track += {char(0x80), note, char(0)};
    }
    // End-of-track meta event, at delta 0.
    track += {char(0), char(0xFF), char(0x2F), char(0)};
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // Header: chunk length 6, format 0, one track, then the 480-tick division split into
    // big-endian bytes 0x01 0xE0.
    std::string file =
        "MThd" + be32(6) + std::string{0, 0, 0, 1, char(ticksPerQuarter >> 8), char(ticksPerQuarter & 0xFF)};
    file += "MTrk" + be32(uint32_t(track.size())) + track;
    std::ofstream(out, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

// Median and largest time of `trials` stream creations of `path` in milliseconds.
std::pair<double, double> creationMilliseconds(const fs::path &path, bool *opened)
{
    // The loop makes kCreationTrials + 1 opens. With 5 kept timings the median is index 2. opened
    // becomes false if any open returned 0.
    std::vector<double> times;
    *opened = true;
    for (int i = 0; i <= kCreationTrials; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count() * 1000.0;
        *opened = *opened && stream != 0;
        BASS_StreamFree(stream);
        if (i > 0) // the first run only warms the page cache
            times.push_back(elapsed);
    }
    std::sort(times.begin(), times.end());
    // For an even count, size()/2 picks the upper of the two middle values.
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char **argv)
{
    // Returns before any files are made or BASS_Init is called, so the child run chooses its own
    // driver.
    if (argc > 1 && std::strcmp(argv[1], "--response") == 0)
        return responseBench();
    // --quick: only the idle and the playing CPU figures, for profiling runs.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // An overwrite flag of 0 keeps any SDL_AUDIODRIVER the user already set.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // mkdtemp replaces the X's in place, so pattern then holds the folder's path.
    char pattern[] = "/tmp/engine-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path folder = pattern;
    const fs::path clip = folder / "clip.mp3", untagged = folder / "untagged.mp3";
    const fs::path shortClip = folder / "short.wav";
    const fs::path tenMinutes = folder / "ten-minutes.mp3", hour = folder / "hour.mp3", midi = folder / "ten.mid";
    std::printf("making test files in %s ...\n", folder.c_str());
    const std::string source = (folder / "source.wav").string();
    // A 60 s stereo 44.1 kHz source (a 200 to 2000 sweep plus a 300 tone) gives a 192 kbit/s MP3,
    // a 0.3 s WAV and an MP3 encoded with -t. The first command that fails stops the run.
    if (!run("sox -q -n -r 44100 -c 2 '" + source + "' synth " + std::to_string(kClipSeconds) +
             " sine 200-2000 sine 300 remix 1,2 2,1 vol 0.5") ||
        !run("lame --quiet -b 192 '" + source + "' '" + clip.string() + "'") ||
        !run("sox -q '" + source + "' '" + shortClip.string() + "' trim 0 0.3") ||
        !run("lame --quiet -t -b 192 '" + source + "' '" + untagged.string() + "'")) {
        std::fprintf(stderr, "engine-bench: sox and lame are needed\n");
        return 1;
    }
    // The long MP3s are built from the -t encode.
    concatenate(untagged, kLongClipCopies, tenMinutes);
    concatenate(untagged, kHourClipCopies, hour);
    writeMidi(midi, 10);

    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "engine-bench: no output\n");
        return 1;
    }
    std::vector<Figure> figures;

    if (!quick) {
        // First, while the process has not yet decoded anything, so freed memory cannot hide the growth.
        const double residentBefore = residentMegabytes();
        // Plays the hour-long MP3 for 3 s and takes the growth in resident memory as the cost.
        const HSTREAM hourStream = BASS_StreamCreateFile(0, hour.c_str(), 0, 0, 0);
        BASS_ChannelPlay(hourStream, 0);
        std::this_thread::sleep_for(Seconds(kMemoryPlaySeconds));
        const double added = residentMegabytes() - residentBefore;
        BASS_StreamFree(hourStream);
        // Met only if the stream was created and added less than 10 MB.
        figures.push_back({"resident memory added, 60-min MP3 playing", format("%.2f MB", added), "< 10 MB",
                           hourStream != 0 && added < 10});
    }

    // With nothing playing the engine closes its device; what is left is the idle cost.
    engine::setOutputIdleGrace(kBenchIdleGraceSeconds);
    // If the device is still open after 10 s, the idle figure is reported as not met.
    const bool idleClosed = waitForOutputClosed();
    const double idleBefore = cpuSeconds(RUSAGE_SELF);
    std::this_thread::sleep_for(Seconds(kIdleSampleSeconds));
    // For example, 0.02 CPU seconds over 10 s is 0.002, printed as 0.200 %, which is under 0.5 %
    // and so met.
    const double idlePerSecond = (cpuSeconds(RUSAGE_SELF) - idleBefore) / kIdleSampleSeconds;
    figures.push_back({"CPU share of one core, idle (no stream playing)", format("%.3f %%", 100.0 * idlePerSecond),
                       "< 0.5 %", idleClosed && idlePerSecond < 0.005});

    std::printf("playing %d s of MP3 through the engine ...\n", kClipSeconds);
    // Runs in child processes before the baseline readings are taken.
    const double decodeFloor = decodeFloorSeconds(clip);
    // Engine CPU: every thread of this process from before the stream is made to
    // its end, less the caller's polling, which is the player's cost. The threads
    // are read first so that reading them is not counted.
    const auto threadsBefore = threadCpuSeconds();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    // The main thread's own CPU, so its calls can be separated from its polling.
    const double callerBefore = cpuSeconds(RUSAGE_THREAD);
    const auto wallBefore = std::chrono::steady_clock::now();
    const HSTREAM stream = BASS_StreamCreateFile(0, clip.c_str(), 0, 0, 0);
    BASS_ChannelPlay(stream, 0);
    const double pollingBefore = cpuSeconds(RUSAGE_THREAD);
    // CPU the caller spent in create and play. It stays inside engineCpu and is reported as a row
    // of its own.
    const double callerCalls = pollingBefore - callerBefore;
    // Polls every 35 ms until the stream ends.
    while (BASS_ChannelIsActive(stream))
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
    const double polling = cpuSeconds(RUSAGE_THREAD) - pollingBefore;
    // The whole process's CPU minus only the polling.
    const double engineCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore - polling;
    const double wall = Seconds(std::chrono::steady_clock::now() - wallBefore).count();
    const auto threadsAfter = threadCpuSeconds();
    std::printf("CPU by thread while playing (s):\n");
    for (const auto &[name, seconds] : threadsAfter) {
        const auto before = threadsBefore.find(name);
        std::printf("  %-32s %.4f\n", name.c_str(), seconds - (before == threadsBefore.end() ? 0.0 : before->second));
    }
    std::printf("  of which the caller polling every 35 ms: %.4f (left out)\n", polling);
    // The prefixes select SDL's output threads and the engine's own threads by their names.
    const double outputCpu = threadGroupSeconds(threadsBefore, threadsAfter, "SDLAudio");
    const double decodeThreadCpu = threadGroupSeconds(threadsBefore, threadsAfter, "engine-");
    engine::StreamStats stats;
    // Counts as played only if stats could be read and mpg123 gave a floor.
    const bool played = engine::streamStats(stream, &stats) && decodeFloor > 0;
    BASS_StreamFree(stream);
    // For example, engine 1.2 s against floor 0.8 s prints 1.50x, which meets the 2x goal.
    figures.push_back({"CPU, 60 s MP3 (engine vs mpg123 -t)",
                       played ? format("%.3f s", engineCpu) + " vs " + format("%.3f s", decodeFloor) +
                                    format(" = %.2fx", engineCpu / decodeFloor)
                              : "n/a (no stream or no mpg123)",
                       "<= 2x", played && engineCpu <= 2.0 * decodeFloor});
    figures.push_back({"  of which SDL's output thread", format("%.3f s", outputCpu), "(context)", true});
    figures.push_back({"  of which the engine's own threads", format("%.3f s", decodeThreadCpu), "(context)", true});
    figures.push_back({"  of which the calls (create, play)", format("%.3f s", callerCalls), "(context)", true});
    // The remainder: CPU of threads that had exited before the second reading, plus any thread
    // matching neither prefix.
    figures.push_back({"  of which threads gone by the end, or not named",
                       format("%.3f s", engineCpu - outputCpu - decodeThreadCpu - callerCalls), "(context)", true});
    // For example, 0.6 s of CPU over 61 s of wall time is about 0.98 %.
    figures.push_back({"CPU share of one core in real time", format("%.2f %%", 100.0 * engineCpu / wall), "< 2 %",
                       engineCpu / wall < 0.02});
    figures.push_back({"underruns while playing", std::to_string(stats.underruns), "0", stats.underruns == 0});

    if (!quick) {
        bool opened = false;
        // opened is reset inside each call, so it can be reused for the MIDI timing.
        const auto [mp3Median, mp3Worst] = creationMilliseconds(tenMinutes, &opened);
        figures.push_back({"create, 10-min MP3 (median / worst)",
                           opened ? format("%.1f", mp3Median) + format(" / %.1f ms", mp3Worst) : "refused", "< 30 ms",
                           opened && mp3Worst < 30});
        const auto [midiMedian, midiWorst] = creationMilliseconds(midi, &opened);
        figures.push_back(
            {"create, 10-min MIDI (median / worst)",
             opened ? format("%.1f", midiMedian) + format(" / %.1f ms", midiWorst) : "n/a (no MIDI stream)", "< 100 ms",
             opened && midiWorst < 100});

        std::vector<double> latencies;
        // These trials run back to back without waiting for the idle close, unlike the cold-start
        // set below.
        for (int i = 0; i < kLatencyTrials; ++i) {
            const HSTREAM trial = BASS_StreamCreateFile(0, clip.c_str(), 0, 0, 0);
            BASS_ChannelPlay(trial, 0);
            engine::StreamStats trialStats;
            // Polls every millisecond until the first mix. The loop also ends if streamStats
            // fails, and the latency is then taken from whatever trialStats holds.
            while (engine::streamStats(trial, &trialStats) && !trialStats.firstMixed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            latencies.push_back(trialStats.playToFirstMixSeconds * 1000.0);
            BASS_StreamFree(trial);
        }
        std::sort(latencies.begin(), latencies.end());
        figures.push_back({"play to first sample at the device (median / worst)",
                           format("%.1f", latencies[latencies.size() / 2]) + format(" / %.1f ms", latencies.back()),
                           "< 20 ms", latencies.back() < 20});

        std::vector<double> coldLatencies;
        // Each trial first waits for the idle close. If the device stays open, the loop stops
        // early, and with no samples at all the row reads "device stayed open" and is not met.
        for (int i = 0; i < kColdStartTrials && waitForOutputClosed(); ++i) {
            const HSTREAM trial = BASS_StreamCreateFile(0, clip.c_str(), 0, 0, 0);
            BASS_ChannelPlay(trial, 0);
            engine::StreamStats trialStats;
            while (engine::streamStats(trial, &trialStats) && !trialStats.firstMixed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            coldLatencies.push_back(trialStats.playToFirstMixSeconds * 1000.0);
            BASS_StreamFree(trial);
        }
        std::sort(coldLatencies.begin(), coldLatencies.end());
        figures.push_back({"  the same, device closed while idle (med./worst)",
                           coldLatencies.empty() ? "device stayed open"
                                                 : format("%.1f", coldLatencies[coldLatencies.size() / 2]) +
                                                       format(" / %.1f ms", coldLatencies.back()),
                           "< 20 ms", !coldLatencies.empty() && coldLatencies.back() < 20});

        // From the last frame handed to the device to the stream reading inactive.
        std::vector<double> endDelays;
        // Five trials with the 0.3 s WAV.
        for (int i = 0; i < kLatencyTrials / 4; ++i) {
            const HSTREAM trial = BASS_StreamCreateFile(0, shortClip.c_str(), 0, 0, 0);
            BASS_ChannelPlay(trial, 0);
            while (BASS_ChannelIsActive(trial))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Taken as soon as polling sees the stream inactive, so it is late by up to about 1
            // ms.
            const auto inactiveTime = std::chrono::steady_clock::now();
            engine::StreamStats trialStats;
            engine::streamStats(trial, &trialStats);
            // Only trials that report drained count. Subtracting the two steady_clock times gives
            // the delay.
            if (trialStats.drained)
                endDelays.push_back(Seconds(inactiveTime - trialStats.drainedTime).count() * 1000.0);
            BASS_StreamFree(trial);
        }
        std::sort(endDelays.begin(), endDelays.end());
        figures.push_back({"last sample handed out to inactive (median / worst)",
                           endDelays.empty() ? "n/a"
                                             : format("%.1f", endDelays[endDelays.size() / 2]) +
                                                   format(" / %.1f ms", endDelays.back()),
                           "< 50 ms", !endDelays.empty() && endDelays.back() < 50});
    }

    std::printf("\n%-52s %-30s %-10s %s\n", "figure", "measured", "goal", "met");
    for (const Figure &figure : figures)
        std::printf("%-52s %-30s %-10s %s\n", figure.what.c_str(), figure.measured.c_str(), figure.goal.c_str(),
                    figure.met ? "yes" : "NO");
    std::error_code ignored;
    // Any error while deleting is ignored.
    fs::remove_all(folder, ignored);
    if (quick)
        return 0;
    // The response needs the disk driver, and SDL's driver is chosen once per process.
    std::printf("\n");
    // Flushes so the table is printed before any output from the child.
    std::fflush(stdout);
    // Runs this same executable again as a new process so SDL can choose the disk driver. The
    // child's CPU figure is thrown away, and only failure sets exit code 1.
    return childCpuSeconds({"/proc/self/exe", "--response"}) < 0 ? 1 : 0;
}
