// The skin's PNG files as built into the executable. The bytes are generated
// at build time by the skin art tool, in the order of SkinImage.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct EmbeddedPng {
    const unsigned char *bytes;
    std::size_t size;
};

inline constexpr std::size_t kSkinImageCount = 35;

using EmbeddedSkinSet = std::array<EmbeddedPng, kSkinImageCount>;

// The scales the art is drawn at, one set of 35 images each: 1x for ordinary
// screens, 2x and 3x for high-resolution ones.
inline constexpr std::array<int, 3> kSkinScales{1, 2, 3};
extern const std::array<EmbeddedSkinSet, kSkinScales.size()> kEmbeddedSkinSets;
// The 1x set.
extern const EmbeddedSkinSet &kEmbeddedSkinPngs;

// The images' names in decode order, as used for file names by the art tools.
inline constexpr std::array<std::string_view, kSkinImageCount> kSkinImageNames{
    "MeterFaceLit", "MeterCap",      "MainBackground",     "ButtonGlow",    "LabelMp3Lit",      "LabelFmLit",
    "LabelOpenLit", "LabelPauseLit", "TitleButtonGlow",    "MeterFaceDark", "DigitLit0",        "DigitLit1",
    "DigitLit2",    "DigitLit3",     "DigitLit4",          "DigitLit5",     "DigitLit6",        "DigitLit7",
    "DigitLit8",    "DigitLit9",     "DigitLit10",         "KnobImage0",    "KnobImage1",       "KnobImage2",
    "KnobImage3",   "KnobImage4",    "KnobImage5",         "KnobImage6",    "KnobImage7",       "KnobImage8",
    "KnobImage9",   "KnobImage10",   "PlaylistBackground", "LcdBackground", "TickerBackground",
};
