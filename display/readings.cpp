// Seconds, LCD readings, the ticker's movement and the progress bar's scale.
#include "display/display_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Turns playback numbers into display values: doubles become whole seconds by ties-to-even
// rounding, seconds become m:ss texts, and lengths map onto the bar's width and back to a byte
// position. Negative or empty inputs give zero readings or widths instead of failing.
constexpr int32_t kSecondsPerMinute = 60;

// Nearest integer, ties to even, whatever the floating-point rounding mode is.
int32_t roundTiesToEvenClamped(double value)
{
    // NaN has no nearest integer, so it reads as 0; out-of-range values saturate at the int32
    // limits before the cast.
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<int32_t>::max();
    const double below = std::floor(value);
    const double fraction = value - below;
    double nearest = below;
    // A tie goes to the even neighbour: 2.5 stays 2, 3.5 becomes 4, and -3.5 floors to -4 and
    // stays.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        nearest = below + 1.0;
    return static_cast<int32_t>(std::min(nearest, highest));
}

std::string twoDigits(int32_t value)
{
    std::string text = std::to_string(value);
    if (text.size() < 2)
        text.insert(0, 1, '0');
    return text;
}

} // namespace

int32_t wholeSeconds(double seconds)
{
    return roundTiesToEvenClamped(seconds);
}

std::string minutesSecondsReading(int32_t seconds)
{
    if (seconds < 0)
        return "0:00";
    return std::to_string(seconds / kSecondsPerMinute) + ":" + twoDigits(seconds % kSecondsPerMinute);
}

std::string elapsedReading(int32_t elapsedSeconds)
{
    return minutesSecondsReading(elapsedSeconds);
}

std::string lengthReading(int32_t lengthSeconds)
{
    return minutesSecondsReading(lengthSeconds);
}

std::string trackCounterReading(int32_t selectedIndex, int32_t rowCount)
{
    // Widened so that an index at the int32 maximum cannot overflow when one is added; no
    // selection (-1) reads 0.
    return std::to_string(int64_t{selectedIndex} + 1) + "/" + std::to_string(rowCount);
}

int32_t progressFilledWidth(int32_t elapsedSeconds, int32_t lengthSeconds)
{
    if (lengthSeconds <= 0)
        return 0;
    // Truncates toward zero: 8503 of 17007 seconds gives 169.99, so 169 pixels.
    const int64_t width = int64_t{elapsedSeconds} * kProgressBarWidth / lengthSeconds;
    return static_cast<int32_t>(std::clamp<int64_t>(width, 0, kProgressBarWidth));
}

int64_t seekTargetForColumn(int32_t column, int64_t lengthBytes)
{
    if (lengthBytes <= 0)
        return 0;
    // The last column's target is at least one step before the end of the stream.
    const int64_t onBar = std::clamp<int32_t>(column, 0, kProgressBarWidth - 1);
    // Dividing first keeps the product in range: with 3400 bytes, column 339 seeks to 3390.
    return onBar * (lengthBytes / kProgressBarWidth);
}

float advanceTickerX(float tickerX, float tickerStep, int32_t textWidth)
{
    const float moved = tickerX - tickerStep;
    const float wrapBelow = -kTickerGapAfterText - static_cast<float>(textWidth);
    // A non-finite position restarts the ticker too; landing exactly on the limit does not.
    if (!std::isfinite(moved) || wrapBelow > moved)
        return kTickerRestartX;
    return moved;
}

int32_t tickerDrawX(float tickerX)
{
    return roundTiesToEvenClamped(tickerX);
}
