// libFuzzer target: the MIDI reader and the decoder's scheduler, with no synth.
// The song the reader gives must be well formed (events in time order, valid
// channel messages, the length past every event and within the limit), and a
// walk through the whole schedule must send every event once, in the block that
// holds its time, never render past an event, and reach the song's end.
#include "decoder_midi.h"
#include "midi_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

bool isChannelMessage(const engine::MidiEvent &event)
{
    if (event.status < 0x80 || event.status > 0xEF || event.data1 > 0x7F || event.data2 > 0x7F)
        return false;
    const uint8_t kind = event.status & 0xF0;
    return (kind != 0xC0 && kind != 0xD0) || event.data2 == 0;
}

void checkSong(const engine::MidiSong &song)
{
    check(!song.events.empty(), "an accepted song has events");
    check(song.endFrame <= engine::kMidiMaxSeconds * engine::kMidiSampleRate, "the length is within the limit");
    bool hasNote = false;
    for (size_t i = 0; i < song.events.size(); ++i) {
        const engine::MidiEvent &event = song.events[i];
        check(isChannelMessage(event), "every event is a channel message");
        check(i == 0 || song.events[i - 1].frame <= event.frame, "events are in time order");
        check(event.frame <= song.endFrame, "the song ends after its last event");
        hasNote = hasNote || ((event.status & 0xF0) == 0x90 && event.data2 > 0);
    }
    check(hasNote, "an accepted song has a note to play");
}

// Plays the schedule straight through, as the decoder's reads do, but jumping over
// silence in one step instead of 64 blocks at a time.
void walkSchedule(const engine::MidiSong &song)
{
    constexpr uint64_t block = engine::kMidiBlockFrames;
    const auto &events = song.events;
    const uint64_t totalFrames = song.endFrame + engine::kMidiReleaseFrames;
    uint64_t position = 0;
    size_t next = 0;
    while (position < totalFrames) {
        const uint64_t blocksLeft = (totalFrames - position + block - 1) / block;
        const engine::MidiDueEvents due = engine::midiDueEvents(events, next, position, blocksLeft);
        check(due.end >= next && due.end <= events.size(), "the due events follow the ones sent");
        for (size_t i = next; i < due.end; ++i)
            check(events[i].frame >= position && events[i].frame < position + block,
                  "an event is sent in the block that holds its time");
        check(due.blocks >= 1 && due.blocks <= blocksLeft, "the block count is within the asked range");
        if (due.end < events.size()) {
            const uint64_t nextFrame = events[due.end].frame;
            check(nextFrame >= position + due.blocks * block, "no event falls inside the blocks rendered");
            check(due.blocks == blocksLeft || nextFrame < position + (due.blocks + 1) * block,
                  "no more blocks are split off than the next event needs");
        } else {
            check(due.blocks == blocksLeft, "with no event left, the rest renders at once");
        }
        next = due.end;
        position += due.blocks * block;
    }
    check(next == events.size(), "every event is sent before the song ends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    engine::MidiSong song;
    if (engine::parseMidiFile(data, size, &song) != engine::MidiParseResult::Ok) {
        check(song.events.empty() && song.endFrame == 0, "a refused file leaves no song behind");
        return 0;
    }
    checkSong(song);
    walkSchedule(song);
    return 0;
}
