#include "mmd/PMXImporter.h"

namespace VELDRUN {

// The PMD reader plugs in here; until then a PMD file does not load.
bool PMXImporter::ReadPMD(PMXModel& model, const XMLConfig& config, FileBuffer& reader) { return false; }

void PMXImporter::ReadPMDSideFile(PMXModel& model) {}

}  // namespace VELDRUN
