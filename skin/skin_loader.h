// How LoadSkin turns PNG bytes into skin images, open to the tests so that a
// deliberately broken table can go through the same path.
#pragma once

#include "skin/embedded_skin.h"

enum class SkinDecode {
    UpFront,
    // As LoadSkin does: each image when first asked for. `pngs` must stay until
    // awaitSkinPixels() has run.
    WhenFirstNeeded,
};

// Decodes every entry into the matching skin image, as a set drawn at
// `scale`; an entry that fails to decode leaves a null image and the rest still load.
void loadSkinImagesFrom(const EmbeddedSkinSet &pngs, int scale = 1, SkinDecode decode = SkinDecode::UpFront);

// The face LcdFont asks for, and the installed face that stands in for it.
inline constexpr const char *kLcdFontFamily = "MicroTech";
inline constexpr const char *kLcdFontSubstitute = "Jura";
