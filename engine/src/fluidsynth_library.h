// FluidSynth, loaded with the first MIDI file rather than at start-up: it and the libraries only
// it needs (GObject, libinstpatch, JACK, readline, ...) take milliseconds to map and relocate,
// which a player that may never see a MIDI file should not spend before its window shows.
#pragma once

#include <fluidsynth.h>

#include <optional>

namespace engine {

// Every FluidSynth call the MIDI decoder makes.
#define ENGINE_FLUIDSYNTH_CALLS(X)                                                                                     \
    X(fluid_set_log_function)                                                                                          \
    X(new_fluid_settings)                                                                                              \
    X(delete_fluid_settings)                                                                                           \
    X(fluid_settings_setint)                                                                                           \
    X(fluid_settings_setnum)                                                                                           \
    X(new_fluid_synth)                                                                                                 \
    X(delete_fluid_synth)                                                                                              \
    X(fluid_synth_sfload)                                                                                              \
    X(fluid_synth_write_s16)                                                                                           \
    X(fluid_synth_noteon)                                                                                              \
    X(fluid_synth_noteoff)                                                                                             \
    X(fluid_synth_key_pressure)                                                                                        \
    X(fluid_synth_cc)                                                                                                  \
    X(fluid_synth_program_change)                                                                                      \
    X(fluid_synth_channel_pressure)                                                                                    \
    X(fluid_synth_pitch_bend)                                                                                          \
    X(fluid_synth_system_reset)                                                                                        \
    X(fluid_synth_all_sounds_off)

struct FluidSynthCalls {
#define ENGINE_FLUIDSYNTH_MEMBER(name) decltype(&::name) name = nullptr;
    ENGINE_FLUIDSYNTH_CALLS(ENGINE_FLUIDSYNTH_MEMBER)
#undef ENGINE_FLUIDSYNTH_MEMBER
};

// The library, loaded on the first call and kept for the life of the process; nullptr when it
// can't be loaded, and then no MIDI file plays.
const FluidSynthCalls *fluidSynth();

// Loads the library of that soname; nothing when it is missing or lacks one of the calls.
std::optional<FluidSynthCalls> loadFluidSynth(const char *soname);

} // namespace engine
