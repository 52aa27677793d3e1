// PNG encoding for the skin art: 8 bits per sample, no interlace, colour type 2
// for opaque images and 6 for images with alpha, fixed compression settings and
// no time or text chunks, so equal pixels always give equal bytes.
#pragma once

#include <QImage>

#include <vector>

// SubUp: each row Sub or Up, whichever libpng finds smaller. SubUpOrNone: the
// whole image unfiltered instead where that costs at most a tenth more bytes.
enum class RowFilters { SubUp, SubUpOrNone };
std::vector<unsigned char> encodeSkinPng(const QImage &image, RowFilters rowFilters = RowFilters::SubUp);
