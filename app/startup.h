// The start-up sequence, run once before the main loop.
#pragma once

#include <string>
#include <vector>

constexpr int kDisplayTimerPeriodMs = 35;
constexpr int kAudioOutputRate = 44100;
constexpr int kDefaultOutputDevice = -1;

// PlayerState's start values, the skin, both windows with their controls, drops.
void createPlayerObjects();
// The toolkit, createPlayerObjects, the audio engine, the display timer and
// the media controls on the session bus (when there is one);
// MainWindow is shown last, and the pixels of its first frame are made ready
// while the window manager maps it.
void startPlayer(int &argc, char **argv);

// The files named on the command line: every argument that names an existing
// regular file, made absolute. Options ("-x", or anything before "--" that
// starts with "-") and other arguments are passed over.
std::vector<std::string> commandLineFiles(int argc, char **argv);
// With files, and a player already offering the media controls on the session
// bus: that player is given the first file and true comes back (the caller
// then ends). The toolkit must be running.
bool handFilesToRunningPlayer(const std::vector<std::string> &files);
// After startPlayer: the files as one drop on MainWindow.
void dropCommandLineFiles(const std::vector<std::string> &files);
