// Times the whole display tick (engine readings and all five canvases) with a stream
// playing and both windows shown, at the timer's own 35 ms pace and in a tight loop.
//   display-bench [seconds at pace, default 10]
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/player_state.h"
#include "app/startup.h"
#include "audio_engine.h"
#include "tools/demo/demo_tracks.h"
#include "display/displays.h"
#include "platform/toolkit.h"

namespace {

// Frames per second of the generated sweep; a frame index divided by it gives its time in seconds.
constexpr int kSampleRate = 44100;

// A minute of a sweeping two-channel tone, so the needles and texts keep changing.
bool writeSweep(const std::string &path)
{
    // Samples are interleaved: left at even indices, right at odd. Sixty seconds of stereo is 2 ×
    // 60 × 44100 = 5,292,000 floats.
    demo::Pcm pcm;
    pcm.sampleRate = kSampleRate;
    pcm.channels = 2;
    pcm.samples.resize(size_t(2) * 60 * kSampleRate);
    for (size_t frame = 0; frame < pcm.frames(); ++frame) {
        const double t = double(frame) / kSampleRate;
        const double wave = std::sin(2.0 * M_PI * 330.0 * t);
        // The left amplitude swings between 0.05 and 0.95 with sin(3t) and the right with cos(2t),
        // so the two needles move out of step.
        pcm.samples[frame * 2] = float(wave * (0.5 + 0.45 * std::sin(t * 3.0)));
        pcm.samples[frame * 2 + 1] = float(wave * (0.5 + 0.45 * std::cos(t * 2.0)));
    }
    return demo::writeWav(path, pcm);
}

struct Figures {
    double median, p99, max;
};

// Takes the readings by value, so sorting leaves the caller's vector in order; it needs at least
// one reading.
Figures figuresOf(std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const size_t n = microseconds.size();
    // For 3000 readings the median is index 1500 and p99 is index 2970; min keeps p99 on the last
    // element for tiny counts.
    return {microseconds[n / 2], microseconds[std::min(n - 1, n * 99 / 100)], microseconds.back()};
}

double timedTick()
{
    QElapsedTimer clock;
    clock.start();
    displayTick();
    return double(clock.nsecsElapsed()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    // A missing argument gives 10 seconds; zero, negative or non-numeric text gives 1.
    const int pacedSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // Set before the toolkit starts, because the platform is chosen then; a platform already named
    // is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    startToolkit(argc, argv);
    createPlayerObjects();
    BASS_Init(kDefaultOutputDevice, kAudioOutputRate, 0, nullptr, nullptr);
    showWindow(Window::MainWindow);
    resizeWindow(Window::PlaylistWindow, 400, 396);
    showWindow(Window::PlaylistWindow);

    // The sweep file lives as long as this folder, which is removed when main returns.
    QTemporaryDir folder;
    const std::string path = folder.filePath("sweep.wav").toStdString();
    if (!writeSweep(path))
        return 1;
    player.stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    player.darkFaceOffset = 1000;
    if (!player.stream || !BASS_ChannelPlay(player.stream, 0)) {
        std::fprintf(stderr, "no stream could be played\n");
        return 1;
    }

    std::vector<double> paced;
    QTimer timer;
    // A precise timer keeps the ticks close to the 35 ms the player uses.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] { paced.push_back(timedTick()); });
    timer.start(35);
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < pacedSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.stop();

    std::vector<double> tight;
    // Back-to-back ticks with no event processing, measuring the tick's own cost without idle
    // time.
    for (int tick = 0; tick < 3000; ++tick)
        tight.push_back(timedTick());

    const Figures atPace = figuresOf(paced), inLoop = figuresOf(tight);
    std::printf("display tick, stream playing (%s platform)\n", qPrintable(QGuiApplication::platformName()));
    std::printf("  at 35 ms pace: %zu ticks  median %.1f us  p99 %.1f us  max %.1f us\n", paced.size(), atPace.median,
                atPace.p99, atPace.max);
    std::printf("  tight loop:    %zu ticks  median %.1f us  p99 %.1f us  max %.1f us\n", tight.size(), inLoop.median,
                inLoop.p99, inLoop.max);
    std::printf("  needles at the end: left %d,%d right %d,%d; elapsed %d s\n", player.leftNeedleX,
                player.leftNeedleLift, player.rightNeedleX, player.rightNeedleLift, player.elapsedSeconds);
    return 0;
}
