// A SoundFont 2 file of our own making, a few kilobytes: one looped sine
// wave behind all 128 programs and the drum kit. The MIDI fuzz target opens the
// decoder with it, so FluidSynth loads in a fraction of the time the 6 MB GM
// font takes and every note still sounds.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzing {

class RiffWriter {
public:
    std::vector<unsigned char> bytes;

    void u8(unsigned value) { bytes.push_back(static_cast<unsigned char>(value)); }
    void u16(unsigned value)
    {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void tag(const char *fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); }
    // A fixed 20-byte, zero-padded name field.
    void name(const char *text)
    {
        char field[20] = {};
        std::strncpy(field, text, sizeof field - 1);
        bytes.insert(bytes.end(), field, field + sizeof field);
    }
    // Starts a chunk; end() fills in its size.
    size_t begin(const char *fourcc)
    {
        tag(fourcc);
        const size_t at = bytes.size();
        u32(0);
        return at;
    }
    void end(size_t sizeAt)
    {
        const uint32_t size = static_cast<uint32_t>(bytes.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            bytes[sizeAt + size_t(i)] = static_cast<unsigned char>(size >> (8 * i));
    }
};

inline std::vector<unsigned char> tinySoundfont()
{
    constexpr uint32_t kSampleFrames = 256; // four periods of 689 Hz at 44100 Hz
    constexpr uint32_t kSamplePadding = 46; // zero samples the format wants after each sample
    constexpr unsigned kGenInstrument = 41, kGenSampleModes = 54, kGenSampleId = 53;
    constexpr unsigned kPresets = 129; // programs 0..127 of bank 0, then the drum kit

    RiffWriter w;
    const size_t riff = w.begin("RIFF");
    w.tag("sfbk");

    const size_t info = w.begin("LIST");
    w.tag("INFO");
    const size_t ifil = w.begin("ifil");
    w.u16(2);
    w.u16(1);
    w.end(ifil);
    const size_t inam = w.begin("INAM");
    w.tag("fuzz");
    w.end(inam);
    w.end(info);

    const size_t sdta = w.begin("LIST");
    w.tag("sdta");
    const size_t smpl = w.begin("smpl");
    for (uint32_t i = 0; i < kSampleFrames; ++i)
        w.u16(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 4 * i / kSampleFrames))));
    for (uint32_t i = 0; i < kSamplePadding; ++i)
        w.u16(0);
    w.end(smpl);
    w.end(sdta);

    const size_t pdta = w.begin("LIST");
    w.tag("pdta");
    const size_t phdr = w.begin("phdr");
    for (unsigned i = 0; i <= kPresets; ++i) {
        const bool terminal = i == kPresets;
        w.name(terminal ? "EOP" : "tone");
        w.u16(terminal ? 0 : i < 128 ? i : 0);   // program
        w.u16(terminal ? 0 : i < 128 ? 0 : 128); // bank
        w.u16(i);                                // first zone
        w.u32(0);
        w.u32(0);
        w.u32(0);
    }
    w.end(phdr);
    const size_t pbag = w.begin("pbag");
    for (unsigned i = 0; i <= kPresets; ++i) {
        w.u16(i); // generator index
        w.u16(0); // modulator index
    }
    w.end(pbag);
    const size_t pmod = w.begin("pmod");
    for (int i = 0; i < 10; ++i)
        w.u8(0);
    w.end(pmod);
    const size_t pgen = w.begin("pgen");
    for (unsigned i = 0; i <= kPresets; ++i) {
        w.u16(i == kPresets ? 0 : kGenInstrument);
        w.u16(0);
    }
    w.end(pgen);
    const size_t inst = w.begin("inst");
    w.name("sine");
    w.u16(0);
    w.name("EOI");
    w.u16(1);
    w.end(inst);
    const size_t ibag = w.begin("ibag");
    w.u16(0);
    w.u16(0);
    w.u16(2);
    w.u16(0);
    w.end(ibag);
    const size_t imod = w.begin("imod");
    for (int i = 0; i < 10; ++i)
        w.u8(0);
    w.end(imod);
    const size_t igen = w.begin("igen");
    w.u16(kGenSampleModes);
    w.u16(1); // loop continuously
    w.u16(kGenSampleId);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.end(igen);
    const size_t shdr = w.begin("shdr");
    w.name("sine");
    w.u32(0);             // start
    w.u32(kSampleFrames); // end
    w.u32(0);             // loop start
    w.u32(kSampleFrames); // loop end
    w.u32(44100);
    w.u8(77); // original key F5 (698 Hz), near the sine's 689 Hz
    w.u8(0);
    w.u16(0);
    w.u16(1); // mono
    w.name("EOS");
    for (int i = 0; i < 26; ++i)
        w.u8(0);
    w.end(shdr);
    w.end(pdta);

    w.end(riff);
    return w.bytes;
}

} // namespace fuzzing
