/*
 * Writes per-vertex data into an "EXT1" container. It starts with the same header as the model
 * file, then one "VTX_" chunk with a record per vertex. Each record's fixed part holds the no-edge
 * flag, position and normal through `FilePosition`, the UV, the edge scale and a deform type byte.
 * `WriteDeform` adds the bone indices and weights that depend on the deform type to the variable
 * pools, so records differ in their variable counts only.
 */
#include "unity/ExtraBytes.h"

#include <algorithm>

#include "unity/BytesFileWriter.h"
#include "unity/ModelBytes.h"
#include "unity/SideFileValues.h"

namespace VELDRUN {
namespace {

// The variable data per type is as follows: BDEF1 gives 1 int; BDEF2 gives 2 ints and 1 float;
// BDEF4 and QDEF give 4 ints and 4 floats. SDEF gives 2 ints and 10 floats. Any other type adds
// nothing, so its record's variable counts are 0.
void WriteDeform(BytesFileWriter& writer, const VertexDeform& d) {
  switch (d.deformType) {
    case kDeformBDEF1: writer.PushVarInt(d.boneIndex[0]); break;
    case kDeformBDEF2:
      writer.PushVarInt(d.boneIndex[0]);
      writer.PushVarInt(d.boneIndex[1]);
      writer.PushVarFloat(d.weight[0]);
      break;
    case kDeformBDEF4:
    case kDeformQDEF:
      for (int i = 0; i < 4; ++i) writer.PushVarInt(d.boneIndex[i]);
      for (int i = 0; i < 4; ++i) writer.PushVarFloat(d.weight[i]);
      break;
    case kDeformSDEF: {
      writer.PushVarInt(d.boneIndex[0]);
      writer.PushVarInt(d.boneIndex[1]);
      writer.PushVarFloat(d.weight[0]);
      for (const float* p : {d.sdefC, d.sdefR0, d.sdefR1}) {
        // Each of C, R0 and R1 adds three floats, with its z passed through `NegateKeepZero`.
        writer.PushVarVec3(p[0], p[1], NegateKeepZero(p[2]));
      }
      break;
    }
    default: break;
  }
}

}  // namespace

bool WriteExtraBytes(const PMXModel& model, const XMLConfig& config, const std::string& path,
                     Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
  BytesFileWriter writer(ceiling);
  writer.SetMagic("EXT1");
  WriteModelHeader(writer, model, config);
  writer.BeginChunk("VTX_");
  // Every per-vertex array should hold numVertex entries; a shorter one
  // never leads to a read past its end.
  const uint32_t count = std::min({model.numVertex, model.positions.count, model.normals.count, model.uvs.count,
                                   model.deforms.count});
  // Once the ceiling is passed, the pushes do nothing, so the loop ends early and `WriteFile`
  // returns false without a line.
  for (uint32_t v = 0; v < count && !writer.Stopped(); ++v) {
    const VertexDeform& d = model.deforms[v];
    writer.BeginRecord();
    writer.PushInt(d.noEdge ? 1 : 0);
    writer.PushVec3(FilePosition(model.positions[v]));
    writer.PushVec3(FilePosition(model.normals[v]));
    writer.PushFloat(model.uvs[v].x);
    writer.PushFloat(model.uvs[v].y);
    writer.PushFloat(d.edgeScale);
    // Only the low byte of the deform type is stored.
    writer.PushByte(static_cast<uint8_t>(d.deformType & 0xFF));
    WriteDeform(writer, d);
    writer.EndRecord();
  }
  const bool written = writer.WriteFile(path, outputs);
  writer.Free();
  return written;
}

}  // namespace VELDRUN
