#pragma once
// The entry's configuration steps: the chain of up to three files, the
// defaults and forced flags, the file and output names, the vertex scale
// derived from the model height and the settings summary.
#include "core/AlignedArray.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"

namespace VELDRUN {

// Loads the default file (first found of: exeArgument without extension +
// ".xml", "veldrun.xml" beside the executable, "veldrun.xml" in the current
// folder), then merges the "-conf" file and the per-model ".veldrun.xml".
// Files that fail are reported on the console (one line each, a refused
// encoding included); the run goes on. Returns the paths of the files it
// read, whether they set anything or were refused: the run's inputs.
// addConfigPath is null when no "-conf" was given; an empty one was given
// empty, which is reported as a file that does not open.
AlignedArray<WideString> LoadConfigChain(const WideString& exeArgument, const WideString& modelPath,
                                         const WideString* addConfigPath, XMLConfig& config);

// Defaults for every unset value, then the flags that switch others off.
void ApplyDefaultsAndForcedFlags(XMLConfig& config);

// fileName becomes the model path; outputPath the "-o" value as typed, else
// the model path with ".fbx" in place of its extension.
void SetFileAndOutputNames(XMLConfig& config, const WideString& modelPath, const WideString& outputArgument);

// The vertex scale for a model of the given height (bounding-box extent
// along Y): vertexScaleByHeight / height, divided by importScale x 100 when
// importScale is above 0; the configured vertexScale when
// vertexScaleByHeight is 0.
double ComputeVertexScale(const GlobalSettingsBlock& settings, float modelHeight);

// Writes the vertex scale into config and, when importScale is above 0,
// divides both translation tolerances by it.
void ApplyVertexScaleForHeight(XMLConfig& config, float modelHeight);

// "*** XMLConfig" followed by the whole record.
void PrintEffectiveConfig(const XMLConfig& config);

// The dashed summary block of the main settings.
void PrintConfigSummary(const XMLConfig& config);

}  // namespace VELDRUN
