// SDL's audio subsystem is started and stopped by the engine thread, while a MIDI
// file is opened on the caller's thread, and FluidSynth's new settings list SDL's
// audio devices whenever that subsystem is up. Both hold this lock, so the list is
// never read while SDL builds or frees it. A leaf: nothing is locked under it.
#pragma once

#include <mutex>

namespace engine {

std::mutex &sdlAudioSubsystemMutex();

} // namespace engine
