/*
 * Opens the FluidSynth library at run time, looks up each call named in the list through one macro
 * expansion, and keeps the result in a function-local static so the library loads at most once.
 */
#include "fluidsynth_library.h"

#include <dlfcn.h>

namespace engine {

std::optional<FluidSynthCalls> loadFluidSynth(const char *soname)
{
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    FluidSynthCalls calls;
    bool complete = true;
#define ENGINE_FLUIDSYNTH_LOAD(name)                                                                                   \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, #name));                                        \
    complete = complete && calls.name != nullptr;
    // One lookup per listed call; `complete` stays true only if every symbol resolved.
    ENGINE_FLUIDSYNTH_CALLS(ENGINE_FLUIDSYNTH_LOAD)
#undef ENGINE_FLUIDSYNTH_LOAD
    if (!complete) {
        // A partial table is never returned; the handle is released instead.
        dlclose(library);
        return std::nullopt;
    }
    return calls;
}

const FluidSynthCalls *fluidSynth()
{
    // Initialised once, thread-safely; a failed load is kept too, so it is never retried.
    static const std::optional<FluidSynthCalls> calls = loadFluidSynth(FLUIDSYNTH_SONAME);
    return calls ? &*calls : nullptr;
}

} // namespace engine
