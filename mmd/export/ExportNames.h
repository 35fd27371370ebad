#pragma once
// mmd/export: what the export needs of a loaded model: humanoid roles, export
// names, the mesh split into parts and the generated morph.
// Export naming: Latin export and FBX node names for every bone, the bone
// numbers and the exported bone order, and the extra Root, Char and
// thumb-base bones.
#include <cstdint>

#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Names, numbers and order of every bone for the export; adds the Char bone
// and the thumb-base bones the configuration asks for. The naming reads the
// run's `ceiling` as it goes: past it, false after the run's stop line
// ("Model <path>: as its bones are named"), the bones left half named.
bool PrepareExportNames(PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling);

// A bone name as UTF-8 export text: the rename list when it consumes the
// whole name, else the KAKASI romanisation when the library is loaded, else
// the UTF-8 text; with prefixRenameFlag after "IK_" or "joint_".
NarrowString MakeBoneExportName(const WideString& name, const XMLConfig& config);

// Node name from the export name: "!" for a bone without weighted vertices
// (prefixNullBoneNameFlag), then "<bone number>." (prefixBoneNoNameFlag).
void UpdateNodeName(PMXBone& bone, const XMLConfig& config);
inline void SetExportName(PMXBone& bone, const NarrowString& text) { bone.exportName = text; }
inline void SetNodeName(PMXBone& bone, const NarrowString& text) { bone.skeletonName = text; }

// File bones plus the extra root (when it is not a file bone), the Char bone
// and the two thumb-base bones that are set.
int32_t GetExportBoneCount(const PMXModel& model);
// Moves every file bone and thumb-base bone at export position p or later
// one place down; the root and Char bones keep theirs.
void ShiftExportIndices(PMXModel& model, int32_t p);

// "joint_" + text with prefixRenameFlag, else text.
NarrowString ApplyRenamePrefix(const NarrowString& text, const XMLConfig& config);
// Removes the first occurrence of piece from name; false when there is none.
bool RemoveFirstOccurrence(const WideString& piece, WideString& name);

}  // namespace VELDRUN
