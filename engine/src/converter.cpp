/*
 * Turns decoded 16-bit frames at a source rate and channel count into 16-bit stereo frames at the
 * device rate. put feeds frames in. When the rates differ, they are made float and pass through a
 * libsamplerate converter before reaching an SDL audio stream, which produces the 16-bit stereo
 * output. availableFrames and get then drain that SDL stream. At the end of input, finish pushes
 * out the resampler's tail and flushes the SDL stream, while clear drops what both stages hold.
 */
#include "converter.h"

#include <algorithm>

namespace engine {

namespace {
constexpr int kDeviceChannels = 2;
constexpr size_t kDeviceFrameBytes = kDeviceChannels * sizeof(int16_t);
constexpr long kResampleSlackFrames = 64;
} // namespace

std::unique_ptr<Converter> Converter::create(int sourceRate, int sourceChannels, int deviceRate)
{
    auto converter = std::make_unique<Converter>();
    converter->channels_ = sourceChannels;
    // The ratio is device rate over source rate, so 44100 to 48000 gives about 1.088.
    // src_is_valid_ratio refuses values out of its range, such as the infinity a source rate of 0
    // gives.
    converter->ratio_ = double(deviceRate) / double(sourceRate);
    if (src_is_valid_ratio(converter->ratio_) == 0)
        return nullptr;
    // A source already at the device rate in stereo gets neither stage.
    if (sourceRate == deviceRate && sourceChannels == kDeviceChannels)
        return converter;
    if (sourceRate != deviceRate) {
        int error = 0;
        converter->resampler_ = src_new(SRC_SINC_FASTEST, sourceChannels, &error);
        if (!converter->resampler_)
            return nullptr;
    }
    // At the device rate the samples stay 16-bit all the way; only resampling needs floats.
    const SDL_AudioFormat inputFormat = converter->resampler_ ? AUDIO_F32SYS : AUDIO_S16SYS;
    converter->formatter_ =
        SDL_NewAudioStream(inputFormat, uint8_t(sourceChannels), deviceRate, AUDIO_S16SYS, kDeviceChannels, deviceRate);
    if (!converter->formatter_)
        return nullptr;
    return converter;
}

Converter::~Converter()
{
    if (resampler_)
        src_delete(resampler_);
    if (formatter_)
        SDL_FreeAudioStream(formatter_);
}

bool Converter::resample(const float *input, long frames, bool endOfInput)
{
    // Output room is the input frames times the ratio, plus 64 frames of slack: 1000 frames at
    // 1.088 give 1088 + 64 = 1152.
    const long capacity = long(double(frames) * ratio_) + kResampleSlackFrames;
    resampled_.resize(size_t(capacity) * size_t(channels_));
    for (;;) {
        SRC_DATA data{};
        data.data_in = input;
        data.input_frames = frames;
        data.data_out = resampled_.data();
        data.output_frames = capacity;
        data.src_ratio = ratio_;
        data.end_of_input = endOfInput;
        if (src_process(resampler_, &data) != 0)
            return false;
        if (data.output_frames_gen > 0 &&
            SDL_AudioStreamPut(formatter_, resampled_.data(),
                               int(data.output_frames_gen * channels_ * long(sizeof(float)))) != 0)
            return false;
        input += data.input_frames_used * channels_;
        frames -= data.input_frames_used;
        const bool stuck = data.input_frames_used == 0 && data.output_frames_gen == 0;
        // Without end of input, the loop stops once all input is used. At the end, it calls again
        // until a call neither takes nor gives frames, so the filter's held tail comes out.
        if (stuck || (frames <= 0 && !endOfInput))
            return true;
    }
}

bool Converter::put(const int16_t *frames, long count)
{
    if (!formatter_)
        return false;
    if (!resampler_)
        return SDL_AudioStreamPut(formatter_, frames, int(count * channels_ * long(sizeof(int16_t)))) == 0;
    input_.resize(size_t(count) * size_t(channels_));
    src_short_to_float_array(frames, input_.data(), int(input_.size()));
    return resample(input_.data(), count, false);
}

void Converter::finish()
{
    // The resampler is drained before the SDL stream is flushed, so its tail is converted too.
    if (resampler_)
        resample(nullptr, 0, true);
    if (formatter_)
        SDL_AudioStreamFlush(formatter_);
}

size_t Converter::availableFrames()
{
    return formatter_ ? size_t(SDL_AudioStreamAvailable(formatter_)) / kDeviceFrameBytes : 0;
}

size_t Converter::get(int16_t *out, size_t frames)
{
    const int bytes = formatter_ ? SDL_AudioStreamGet(formatter_, out, int(frames * kDeviceFrameBytes)) : 0;
    // A negative SDL answer counts as no frames.
    return bytes > 0 ? size_t(bytes) / kDeviceFrameBytes : 0;
}

void Converter::clear()
{
    if (resampler_)
        src_reset(resampler_);
    if (formatter_)
        SDL_AudioStreamClear(formatter_);
}

} // namespace engine
