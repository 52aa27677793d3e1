// The MIDI decoder's pieces that tests reach below the decoder table: where the
// soundfont is looked for, and opening with a soundfont of the caller's choice.
#pragma once

#include "decoder.h"
#include "midi_file.h"

#include <string>
#include <vector>

namespace engine {

inline constexpr const char *kSoundfontFolder = "/usr/share/sounds/sf2";
// Rendering goes on this long after the last event, so the last notes can ring out.
inline constexpr uint64_t kMidiReleaseFrames = kMidiSampleRate;
// The synth is always asked for whole blocks of this many frames, the unit it renders in.
inline constexpr uint64_t kMidiBlockFrames = 64;

// The scheduler's rule, apart from the synth (the fuzz target walks it alone).
// Playing on from `position`, a block start, with events[next] the first not yet
// sent: events[next, end) are due before that block ends, and `blocks` whole
// blocks (1 to maxBlocks) can be rendered before another event is due.
struct MidiDueEvents {
    size_t end = 0;
    uint64_t blocks = 1;
};
MidiDueEvents midiDueEvents(const std::vector<MidiEvent> &events, size_t next, uint64_t position, uint64_t maxBlocks);

// "default-GM.sf2" in the folder when it is there, else the first "*.sf2" by
// name; empty when the folder holds none.
std::string findSoundfont(const char *folder);

// Opens a MIDI file rendered with the given soundfont; nullptr when either
// cannot be used. kMidiDecoder.open is this with findSoundfont(kSoundfontFolder).
Decoder *openMidiWithSoundfont(const char *path, const std::string &soundfont, DecoderInfo *info);

} // namespace engine
