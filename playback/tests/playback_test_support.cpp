/*
 * Sets up and drives the player for the playback tests: it writes sound and plain files, and it
 * starts the player once per process on Qt's offscreen platform, with its sound sent to SDL's disk
 * audio driver. Input goes through Qt first; handleQueuedInput then takes the UiEvents Qt queued
 * and runs one main loop pass for each. Controls are found among the windows' child widgets by
 * their geometry, so lamps and labels can be read back. CapturedOutput reads the disk driver's
 * file back as separate left and right channels for the sound checks.
 */
#include "playback/tests/playback_test_support.h"

#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/player_state.h"
#include "app/startup.h"
#include "audio_engine.h"
#include "platform/toolkit.h"
#include "platform/widgets.h"
#include "skin/skin.h"

namespace playback_test {

namespace {

// Static storage, because QApplication requires argc and argv to stay valid for as long as it
// exists.
int commandLineArgc = 1;
char commandLineName[] = "playback_test";
char *commandLineArgv[] = {commandLineName, nullptr};

// The lit image for each lamp label; any other control maps to the Pause lamp's lit image.
constexpr SkinImage LitImageOf(::Control label)
{
    switch (label) {
    case ::Control::LabelMp3:
        return SkinImage::LabelMp3Lit;
    case ::Control::LabelFm:
        return SkinImage::LabelFmLit;
    case ::Control::LabelOpen:
        return SkinImage::LabelOpenLit;
    default:
        return SkinImage::LabelPauseLit;
    }
}

} // namespace

// Square wave of 50 frames at +level then 50 at -level; amplitude 0.2 gives lround(0.2 × 32767) =
// 6553, and 3 seconds gives 132300 frames, or 264600 interleaved samples.
StereoSamples steadyTone(double amplitude, double seconds)
{
    const auto frames = static_cast<size_t>(seconds * kOutputRate);
    StereoSamples samples(frames * 2);
    const auto level = static_cast<int16_t>(std::lround(amplitude * kFullScale));
    // 441 Hz: a whole number of frames per half wave, so every sample is at full level.
    constexpr size_t HalfWaveFrames = 50;
    for (size_t frame = 0; frame < frames; ++frame) {
        const int16_t value = (frame / HalfWaveFrames) % 2 == 0 ? level : static_cast<int16_t>(-level);
        samples[frame * 2] = value;
        samples[frame * 2 + 1] = value;
    }
    return samples;
}

// Linear from `from` at frame 0 to `to` at frame seconds × rate: from 0 to 0.5 over 1 s, frame
// 22050 gives lround(0.25 × 32767) = 8192.
int16_t rampValueAt(double from, double to, double seconds, int64_t frame)
{
    const double frames = seconds * kOutputRate;
    return static_cast<int16_t>(std::lround((from + (to - from) * double(frame) / frames) * kFullScale));
}

StereoSamples rampFrames(double from, double to, double seconds)
{
    const auto frames = static_cast<size_t>(seconds * kOutputRate);
    StereoSamples samples(frames * 2);
    for (size_t frame = 0; frame < frames; ++frame)
        samples[frame * 2] = samples[frame * 2 + 1] = rampValueAt(from, to, seconds, int64_t(frame));
    return samples;
}

// A failed ASSERT here marks the test failed but returns only from this helper.
void writeWav(const std::string &path, const StereoSamples &frames)
{
    ASSERT_TRUE(test_kit::writeWav(path, frames, kOutputRate, 2)) << path;
}

// Encodes a temporary WAV next to the target through a shell call to lame, then removes that WAV;
// the ID3v1 block is "TAG" followed by a title, padded with zero bytes to 128.
void writeMp3(const std::string &path, const StereoSamples &frames, bool withId3v1)
{
    const std::string source = path + ".source.wav";
    writeWav(source, frames);
    const std::string command = "lame --quiet -b 192 '" + source + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove(source);
    if (withId3v1) {
        std::string tag = "TAGA title";
        tag.resize(128, '\0');
        std::ofstream(path, std::ios::binary | std::ios::app).write(tag.data(), std::streamsize(tag.size()));
    }
}

// Binary, and replaces whatever the file held before.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Named after the process id and computed once, so every caller reads the same file while separate
// processes each get their own.
fs::path soundOutputFile()
{
    static const fs::path path = fs::temp_directory_path() / ("playback-sound-" + std::to_string(getpid()) + ".raw");
    return path;
}

// Runs only once; the environment is set before startPlayer because Qt and SDL choose their
// platform and audio driver during start-up, and an explicit QT_QPA_PLATFORM is kept.
void startPlayerForTests()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundOutputFile().c_str(), 1);
    std::atexit([] { fs::remove(soundOutputFile()); });
    // Started inside a folder of our own, as if the player were run there.
    static const TempFolder startFolder;
    for (const char *name : {"b.wav", "A.MP3", "skip.txt"})
        writeBytes(startFolder / name, "");
    const fs::path before = fs::current_path();
    // The working directory is changed only for the start-up and then restored, so the recorded
    // rows come from this folder.
    fs::current_path(startFolder.path());
    startPlayer(commandLineArgc, commandLineArgv);
    fs::current_path(before);
    // Recorded right away, because later tests rescan and replace the rows and the stream.
    startUpState().rows = listRows();
    startUpState().selectedRow = playlistBoxSelectedRow();
    startUpState().stream = player.stream;
}

StartUpState &startUpState()
{
    static StartUpState state;
    return state;
}

// Qt first delivers the input, which may queue UiEvents; all of them are taken out before any pass
// runs, so events a pass queues itself are not in `pending` and stay queued.
void handleQueuedInput()
{
    QApplication::processEvents();
    std::vector<UiEvent> pending;
    while (std::optional<UiEvent> event = takePendingUiEvent())
        pending.push_back(std::move(*event));
    // One pass per event, each put back for the pass to take.
    for (UiEvent &event : pending) {
        queueUiEvent(std::move(event));
        runLoopPass();
    }
}

// A match needs both the exact geometry of the control and an image or text widget type; the main
// window is searched before the playlist window, and nullptr means no match.
QWidget *controlWidgetOf(::Control control)
{
    const PixelRect rect = controlGeometry(control);
    for (::Window window : {Window::MainWindow, Window::PlaylistWindow}) {
        QWidget *owner = playerWindow(window);
        if (!owner)
            continue;
        for (QWidget *child : owner->findChildren<QWidget *>())
            if (child->geometry() == QRect(rect.x, rect.y, rect.width, rect.height) &&
                (dynamic_cast<ImageControlWidget *>(child) || dynamic_cast<QLabel *>(child)))
                return child;
    }
    return nullptr;
}

bool lampLit(::Control label)
{
    auto *widget = dynamic_cast<ImageControlWidget *>(controlWidgetOf(label));
    // Lit means the widget shows the very lit skin image object, compared by address, not by
    // pixels.
    return widget && widget->image() == &skinImage(LitImageOf(label));
}

std::string labelText(::Control label)
{
    auto *widget = dynamic_cast<QLabel *>(controlWidgetOf(label));
    // Empty when no QLabel matches the control.
    return widget ? widget->text().toStdString() : std::string();
}

// Every byte other than ASCII letters, digits and / . - _ becomes %XX in upper-case hex, so "a
// b.wav" becomes "a%20b.wav".
std::string fileUri(const std::string &path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char byte : path) {
        if (std::isalnum(byte) || byte == '/' || byte == '.' || byte == '-' || byte == '_') {
            uri.push_back(static_cast<char>(byte));
        } else {
            uri.push_back('%');
            uri.push_back(Hex[byte >> 4]);
            uri.push_back(Hex[byte & 15]);
        }
    }
    return uri;
}

// Sends a drag-enter and then a drop at (5, 150), offering copy, move and link; the result is true
// only when the drop is accepted as a link, and the main loop then handles what the drop queued.
bool dropUriList(::Window window, const std::string &uriList)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), QByteArray(uriList.data(), qsizetype(uriList.size())));
    QWidget *target = playerWindow(window);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(5, 150), offered, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 150), offered, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // Read before handleQueuedInput runs the passes.
    const bool linked = drop.isAccepted() && drop.dropAction() == Qt::LinkAction;
    handleQueuedInput();
    return linked;
}

std::vector<std::string> listRows()
{
    std::vector<std::string> rows;
    for (int row = 0; row < playlistBoxRowCount(); ++row)
        rows.push_back(playlistBoxRowText(row));
    return rows;
}

// Reads the file again on every call, so it counts everything written up to now.
size_t CapturedOutput::framesSoFar() const
{
    return test_kit::DiskOutput(soundOutputFile()).frames();
}

// Replaces both channels with the frames from `frame` on; an odd trailing sample is dropped.
void CapturedOutput::readFrom(size_t frame)
{
    const std::vector<int16_t> samples = test_kit::DiskOutput(soundOutputFile()).samplesFrom(frame);
    left.clear();
    right.clear();
    for (size_t index = 0; index + 1 < samples.size(); index += 2) {
        left.push_back(samples[index]);
        right.push_back(samples[index + 1]);
    }
}

// The end is clipped to size(); a frame counts as quiet only when both channels are within
// threshold, and any loud frame restarts the run.
size_t CapturedOutput::longestQuietRun(size_t from, size_t to, int threshold) const
{
    size_t longest = 0, run = 0;
    for (size_t index = from; index < std::min(to, size()); ++index) {
        const bool quiet = std::abs(int(left[index])) <= threshold && std::abs(int(right[index])) <= threshold;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

size_t CapturedOutput::firstLoud(size_t from, int threshold) const
{
    for (size_t index = from; index < size(); ++index)
        if (std::abs(int(left[index])) > threshold || std::abs(int(right[index])) > threshold)
            return index;
    return size();
}

// Searches from the end; like firstLoud, size() means no frame is loud.
size_t CapturedOutput::lastLoud(int threshold) const
{
    for (size_t index = size(); index-- > 0;)
        if (std::abs(int(left[index])) > threshold || std::abs(int(right[index])) > threshold)
            return index;
    return size();
}

// The largest magnitude over both channels in [from, to), clipped to size(); 0 for an empty range.
int CapturedOutput::peak(size_t from, size_t to) const
{
    int best = 0;
    for (size_t index = from; index < std::min(to, size()); ++index)
        best = std::max({best, std::abs(int(left[index])), std::abs(int(right[index]))});
    return best;
}

} // namespace playback_test
