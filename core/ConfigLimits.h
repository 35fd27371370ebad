#pragma once
// The ranges in which the settings let a conversion finish in bounded time
// with finite numbers: counts that multiply the work (frame rate, solver
// iterations, warm-up time) and every scale, rate, angle and tolerance.
#include "core/XMLConfig.h"

namespace VELDRUN {

// Every effective setting outside its range gets one line naming the key, its
// value and the range ("[Error] framePerSecond 2147483647 is outside 1 to
// 1200."); false when there was any. Run on the merged record after the
// defaults, so it holds whichever file a value came from.
bool CheckConfigLimits(const XMLConfig& config);

// The same for the vertex scale the entry derives from the model height.
bool CheckVertexScaleLimit(double vertexScale);

}  // namespace VELDRUN
