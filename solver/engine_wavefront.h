// The blocked time loop: wavefronts of several steps through the planes.
// Internal to the solver; RunTimeLoop (engine.h) picks it.
#pragma once

#include "engine.h"

namespace tarvo {

// Steps per wavefront for this plan, or 1 when the blocked loop does not apply
// (messages of every step, a driver on the end planes, a grid too thin).
int32_t WavefrontDepth(const RunPlan& plan);

// RunTimeLoop with wavefronts of `depth` (>= 2) steps: the same bits, the same
// messages, stops and end state.
int64_t RunWavefrontLoop(const RunPlan& plan, int32_t depth, LoopFields f, LoopDriver& drv,
                         Reporter& reporter);

} // namespace tarvo
