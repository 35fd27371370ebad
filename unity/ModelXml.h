#pragma once
// The model XML beside the FBX output: the model data of .model.bytes plus
// the decoded flags, the Mecanim roles and the texture list, as elements
// for tools and for the importer on the Unity side.
#include <cstdint>
#include <string>

#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "core/XmlWriter.h"
#include "mmd/model/PMXModel.h"
#include "platform/OutputSet.h"

namespace VELDRUN {

// The whole document as UTF-8 text (signature, declaration, CR LF lines);
// empty once the run's ceiling is found passed, which its lists read as
// they go.
NarrowString BuildModelXml(const PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling);

// Writes the document as the output at path (the system's bytes; the run
// names it <output without extension>.xml), into its temporary as it is
// made, never held whole, then held in `outputs` until the run commits
// them; false, after the one line of PrintOutputNotWritten, when it could not be
// written, and false without a line when the ceiling was passed before it
// was complete (its temporary then removed).
bool WriteModelXml(const PMXModel& model, const XMLConfig& config, const std::string& path,
                   Platform::OutputSet& outputs, const CpuCeiling& ceiling);

// One Bone element of an extra bone (root, Char, thumb-base bones).
void WriteBoneElement(XmlWriter& writer, const PMXModel& model, const PMXBone& bone, uint32_t additionalFlags,
                      int32_t pmdBoneType);

// Fixed texts of the enumerations; a code outside the table gives "".
NarrowString FileTypeName(int32_t code);
NarrowString SphereModeName(int32_t code);
NarrowString MorphTypeName(int32_t code);
NarrowString MorphCategoryName(int32_t code);
NarrowString DisplayItemTypeName(int32_t code);
NarrowString ShapeTypeName(int32_t code);
NarrowString JointTypeName(int32_t code);
NarrowString BoneTypeName(int32_t code);
NarrowString BodyBoneTypeName(int32_t code);
NarrowString ArmBoneTypeName(int32_t code);
NarrowString LegBoneTypeName(int32_t code);
NarrowString HandBoneTypeName(int32_t code);
NarrowString HeadBoneTypeName(int32_t code);
// Unity's HumanBodyBones name for a human-bone code (1-54), "" otherwise.
NarrowString HumanTypeName(int32_t code);

}  // namespace VELDRUN
