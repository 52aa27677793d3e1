/*
 * Builds the player once at start-up and turns the command line into files for it. startPlayer
 * starts the toolkit, then createPlayerObjects resets the shared player state and makes the skin
 * and both windows. Next the audio engine takes MainWindow's native handle, the display timer and
 * media remote start, and MainWindow is shown. commandLineFiles keeps the arguments that name
 * existing regular files, made absolute; handFilesToRunningPlayer offers only the first of them,
 * while dropCommandLineFiles joins them all into one drop.
 */
#include "app/startup.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/player_settings.h"
#include "app/player_state.h"
#include "audio_engine.h"
#include "display/displays.h"
#include "platform/media_bus.h"
#include "platform/toolkit.h"
#include "playback/media_remote.h"
#include "playback/playback.h"
#include "skin/front_panel.h"
#include "skin/skin.h"
#include "skin/windows.h"

void createPlayerObjects()
{
    player = PlayerState{};
    LoadSkin();
    CreateMainWindow();
    // Without the playlist window, loading settings, the folder scan and drops are skipped; the
    // MainWindow hooks below are still set.
    if (CreatePlaylistWindow()) {
        loadSettings();
        scanPlaylistFolder();
        acceptDrops(Window::PlaylistWindow);
    }
    setWindowMovedHook(Window::MainWindow, DockPanel);
    setWindowMinimizedHook(Window::MainWindow, FollowMainWindowMinimized);
}

void startPlayer(int &argc, char **argv)
{
    startToolkit(argc, argv);
    createPlayerObjects();
    // This call needs MainWindow's native handle, so it must come after createPlayerObjects.
    BASS_Init(kDefaultOutputDevice, kAudioOutputRate, 0, nativeWindowHandle(Window::MainWindow), nullptr);
    startDisplayTimer(kDisplayTimerPeriodMs, displayTick);
    startMediaRemote();
    showWindow(Window::MainWindow);
    prepareFirstFramePixels();
}

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A drop brings full paths; a relative one is taken from the working directory.
std::string absolutePath(std::string path)
{
    std::error_code failed;
    std::string folder = std::filesystem::current_path(failed).native();
    // For example "a.mp3" in /work gives "/work/a.mp3"; an absolute path comes back unchanged, and
    // so does any path when the working directory can't be read.
    if (path.starts_with('/') || failed)
        return path;
    if (!folder.ends_with('/'))
        folder.push_back('/');
    return folder + path;
}

} // namespace

std::vector<std::string> commandLineFiles(int argc, char **argv)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int index = 1; index < argc && argv[index]; ++index) {
        const std::string argument = argv[index];
        // Only the first "--" ends the options; any later "--" is treated as a possible file name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if ((!optionsEnded && argument.starts_with('-')) || !isRegularFile(argument))
            continue;
        files.push_back(absolutePath(argument));
    }
    return files;
}

bool handFilesToRunningPlayer(const std::vector<std::string> &files)
{
    return !files.empty() && handFileToRunningPlayer(files.front());
}

void dropCommandLineFiles(const std::vector<std::string> &files)
{
    if (files.empty())
        return;
    std::string droppedText;
    for (const std::string &file : files) {
        // The files "/a" and "/b" give "/a\n/b", with no trailing newline.
        if (!droppedText.empty())
            droppedText.push_back('\n');
        droppedText += file;
    }
    playDroppedText(droppedText);
}
