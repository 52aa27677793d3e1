// Builds Standard MIDI Files byte by byte for the MIDI tests, and a temp folder to put them in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/lib/temp_folder.h"

namespace engine::midi_fixture {

using Bytes = std::vector<uint8_t>;

// Writes a MIDI variable-length quantity: 7 bits per byte, most significant group first, 0x80 set
// on every byte but the last. For example, 480 = 3·128 + 96 gives 0x83 0x60. Zero gives the single
// byte 0x00. At most four groups are written, so bits above 28 are dropped.
inline void appendVarLength(Bytes &out, uint32_t value)
{
    uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value && count < 4);
    while (count > 1)
        out.push_back(groups[--count] | 0x80);
    out.push_back(groups[0]);
}

// Writes the low `bytes` bytes, high byte first, and drops higher bits. For example, 500000 in 3
// bytes gives 07 A1 20.
inline void appendBigEndian(Bytes &out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// One track chunk's body: each event is a delta time followed by its raw bytes.
struct Track {
    // Only the track body. appendTrack adds the "MTrk" tag and the length.
    Bytes bytes;
    Track &event(uint32_t delta, std::initializer_list<uint8_t> raw)
    {
        appendVarLength(bytes, delta);
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    // The set-tempo meta event (FF 51 03) with a 3-byte microseconds-per-quarter value.
    Track &tempo(uint32_t delta, uint32_t microsPerQuarter)
    {
        appendVarLength(bytes, delta);
        bytes.insert(bytes.end(), {0xFF, 0x51, 0x03});
        appendBigEndian(bytes, microsPerQuarter, 3);
        return *this;
    }
    // The end-of-track meta event, after delta ticks.
    Track &end(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

inline Bytes header(uint16_t format, uint16_t trackCount, uint16_t division)
{
    // The header chunk's length field is always 6.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian(out, format, 2);
    appendBigEndian(out, trackCount, 2);
    appendBigEndian(out, division, 2);
    return out;
}

inline void appendTrack(Bytes &file, const Track &track)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(file, static_cast<uint32_t>(track.bytes.size()), 4);
    file.insert(file.end(), track.bytes.begin(), track.bytes.end());
}

inline Bytes midiFile(uint16_t format, uint16_t division, std::initializer_list<Track> tracks)
{
    // The track count comes from the list. Tests that need a count that disagrees with the chunks
    // call header directly.
    Bytes file = header(format, static_cast<uint16_t>(tracks.size()), division);
    for (const Track &track : tracks)
        appendTrack(file, track);
    return file;
}

inline void writeBytes(const std::filesystem::path &file, const Bytes &bytes)
{
    // A failed open or write is not reported.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

class TempFolder : public test_kit::TempFolder {
public:
    TempFolder() : test_kit::TempFolder("midi_test") {}

    // Returns the full path. A file already there is truncated and rewritten.
    std::string write(const std::string &name, const Bytes &bytes) const
    {
        const std::string file = (path() / name).string();
        writeBytes(file, bytes);
        return file;
    }
};

} // namespace engine::midi_fixture
