// engine-bench --response: how soon pause, resume, seek, a volume change and a
// new track reach the output, measured in the file SDL's disk driver writes.
#pragma once

// Plays test tones through the disk driver, prints the figures and returns the
// process's exit status. Must run before anything else opens the engine.
int responseBench();
