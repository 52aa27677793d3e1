/*
 * Runs each input through the WAV decoder's probe, open, read, seek and close.
 */
#include "fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::exercise(engine::kWavDecoder, data, size);
    return 0;
}
