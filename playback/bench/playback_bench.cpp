// Playback figures: scanning and listing a huge folder, the time from a list
// double-click to the first sample handed to the device for an MP3, and the
// silence between two tracks at the automatic advance in the written output.
// Runs on Qt's offscreen platform and SDL's disk driver; prints one line per figure.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "app/player_state.h"
#include "audio_engine.h"
#include "engine/src/engine_stats.h"
#include "platform/toolkit.h"
#include "playback/playback.h"
#include "playback/tests/playback_test_support.h"

namespace {

using namespace playback_test;
using Clock = std::chrono::steady_clock;

// One entry in ten is playable, so 100000 entries give 10000 rows. Of those, indexes divisible by
// 3 get ".mp3" and the rest ".WAV" (0 gives .mp3, 10 gives .WAV, 30 gives .mp3), which mixes both
// extensions and both letter cases into the scan.
constexpr int kFolderEntries = 100000;
constexpr int kPlayableEvery = 10;
constexpr int kScanRuns = 5;
constexpr int kDoubleClickRuns = 20;
constexpr int kAdvanceRuns = 15;
// The sample level handed to firstLoud, lastLoud and longestQuietRun to tell loud frames from
// quiet ones.
constexpr int kQuietThreshold = 64;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts in place; for an even count it takes the upper middle (four values give index 2). An empty
// set reads as 0 for both figures.
struct Figures {
    std::vector<double> values;
    double median()
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }
    double worst() { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
};

// Parses the VmRSS line of /proc/self/status. stol skips the spaces after the six-byte prefix and
// stops at " kB". Gives 0 where the line or file is absent.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void scanHugeFolder()
{
    TempFolder folder;
    for (int index = 0; index < kFolderEntries; ++index) {
        const char *extension = index % kPlayableEvery == 0 ? (index % 3 == 0 ? ".mp3" : ".WAV") : ".txt";
        // Each temporary stream creates an empty file and closes it at once, so only the name
        // counts.
        std::ofstream(folder / ("entry " + std::to_string(index) + extension));
    }
    // The path puts the scan in this folder. Index 5000 is below the 10000 rows, so every run also
    // selects a deep row.
    player.currentPath = folder / "entry 0.mp3";
    player.currentIndex = 5000;
    Figures seconds;
    // Compares resident memory before and after all runs, which shows growth rather than a peak.
    const long before = residentKilobytes();
    for (int run = 0; run < kScanRuns; ++run) {
        const auto start = Clock::now();
        scanPlaylistFolder();
        seconds.values.push_back(millisecondsSince(start) / 1000.0);
    }
    const long after = residentKilobytes();
    std::printf("scan+list %d entries (%d rows): median %.3f s, worst %.3f s (goal < 0.25 s); resident +%ld KiB\n",
                kFolderEntries, player.trackCount, seconds.median(), seconds.worst(), after - before);
}

QPoint listRowPoint(int row)
{
    auto *list = playerWindow(Window::PlaylistWindow)->findChild<QListWidget *>();
    // Scrolling first keeps the row inside the viewport, so its rectangle maps to a clickable
    // point.
    list->scrollToItem(list->item(row));
    const QRect rowRect = list->visualItemRect(list->item(row));
    return QPoint(kListFrameRect.x + 40, kListFrameRect.y + rowRect.center().y() + 1);
}

void doubleClickToFirstSample()
{
    TempFolder folder;
    writeMp3(folder / "song.mp3", steadyTone(0.3, 5.0), true);
    player.currentPath = folder / "song.mp3";
    player.currentIndex = 0;
    scanPlaylistFolder();
    QWindow *panel = playerWindow(Window::PlaylistWindow)->windowHandle();
    Figures milliseconds;
    for (int run = 0; run < kDoubleClickRuns; ++run) {
        const QPoint row = listRowPoint(0);
        // Runs the loop for 100 ms before the clock starts, so that time is not counted.
        runPassesFor(100ms);
        const auto start = Clock::now();
        QTest::mouseDClick(panel, Qt::LeftButton, {}, row);
        handleQueuedInput();
        // The play call lies inside the handled double-click, so this bounds the delay from above.
        const double handled = millisecondsSince(start);
        engine::StreamStats stats;
        // Polls every 200 µs for at most 2 s from the click. A run that never mixes is dropped, so
        // fewer than 20 runs may be printed.
        while (!(engine::streamStats(player.stream, &stats) && stats.firstMixed) && millisecondsSince(start) < 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (stats.firstMixed)
            milliseconds.values.push_back(handled + stats.playToFirstMixSeconds * 1000.0);
        player.autoAdvance = 0;
    }
    // Zeroing the handle after freeing it leaves later code no stale stream.
    BASS_StreamFree(player.stream);
    player.stream = 0;
    std::printf("double-click to first MP3 sample at the device: median %.1f ms, worst %.1f ms over %zu runs "
                "(goal < 50 ms)\n",
                milliseconds.median(), milliseconds.worst(), milliseconds.values.size());
}

void silenceAtAutoAdvance()
{
    TempFolder folder;
    writeWav(folder / "first.wav", steadyTone(0.3, 1.0));
    writeWav(folder / "second.wav", steadyTone(0.5, 1.0));
    player.currentPath = folder / "first.wav";
    Figures milliseconds;
    for (int run = 0; run < kAdvanceRuns; ++run) {
        // With index -1 the scan selects no row, and then row 0 is picked explicitly.
        player.currentIndex = -1;
        scanPlaylistFolder();
        playlistBoxSelect(0);
        CapturedOutput output;
        // Only frames written after this mark belong to this run.
        const size_t mark = output.framesSoFar();
        startSelectedTrack();
        // Waits until the second track is current and its stream has stopped, so both tones have
        // played, giving up after 10 s. The extra 300 ms lets the last frames reach the capture.
        runPassesUntil([] { return player.currentIndex == 1 && BASS_ChannelIsActive(player.stream) == 0; }, 10s);
        runPassesFor(300ms);
        player.autoAdvance = 0;
        output.readFrom(mark);
        const size_t first = output.firstLoud(0, kQuietThreshold);
        const size_t last = output.lastLoud(kQuietThreshold);
        // This bound holds only when both a first and a last loud frame were found; otherwise the
        // run is skipped.
        if (first < last && last < output.size())
            milliseconds.values.push_back(1000.0 * double(output.longestQuietRun(first, last, kQuietThreshold)) /
                                          kOutputRate);
    }
    std::printf("silence between two tracks at the automatic advance: median %.1f ms, worst %.1f ms over %zu runs "
                "(goal < 60 ms)\n",
                milliseconds.median(), milliseconds.worst(), milliseconds.values.size());
}

} // namespace

int main()
{
    // Line buffering prints each figure as soon as it is written, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    startPlayerForTests();
    // The playlist window must be up before listRowPoint can locate rows.
    showBothWindowsOpen();
    player.volume = 1.0f;
    scanHugeFolder();
    doubleClickToFirstSample();
    silenceAtAutoAdvance();
    return 0;
}
