#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "export/SceneBuilder.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace VELDRUN {
namespace {

FbxDouble3 Color3(const Vec4& c) {
  FbxDouble3 v;
  v[0] = c.x;
  v[1] = c.y;
  v[2] = c.z;
  return v;
}

// The material number, then "." and the name romanised as the bones' are
// (UTF-8 either way); made safe as a file name.
NarrowString MaterialName(int32_t index, const PMXMaterial& material) {
  NarrowString name = IntToString(index);
  if (!material.nameJp.empty()) {
    name += ".";
    name += RomanisedName(material.nameJp);
  }
  return SanitizeFileName(name);
}

}  // namespace

NarrowString SanitizeFileName(const NarrowString& text) {
  NarrowString out = text;
  const uint32_t n = out.size();
  char* bytes = out.Resize(n);
  if (!bytes) return out;
  for (uint32_t i = 0; i < n; ++i) {
    switch (bytes[i]) {
      case '\t':
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        bytes[i] = '_';
        break;
      default:
        break;
    }
  }
  if (n > 0 && bytes[n - 1] == '.') bytes[n - 1] = '_';
  return out;
}

RunOutcome SceneBuilder::CreateMaterials(SceneBuilder& builder, int32_t partIndex) {
  if (!builder.scene || !builder.model) return SceneObjectNotMade(NarrowString("the scene"));
  const PMXModel& model = *builder.model;
  if (model.materials.empty()) return RunOutcome::Completed;
  const AlignedArray<uint8_t>* flags = nullptr;
  FbxNode* node = builder.meshNode;
  if (partIndex >= 0) {
    if (static_cast<uint32_t>(partIndex) >= model.splitParts.count) return RunOutcome::Completed;
    flags = &model.splitParts[partIndex].materials;
    node = static_cast<uint32_t>(partIndex) < builder.parts.count ? builder.parts[partIndex].node : nullptr;
  }
  for (uint32_t m = 0; m < model.materials.count; ++m) {
    if (flags && !(m < flags->count && (*flags)[m])) continue;
    const SharedHandle<PMXMaterial>& material = model.materials[m];
    if (!material) continue;
    // A Phong material takes some 10 us, and its name's romanisation about
    // a microsecond a character: past the run's ceiling the run stops here.
    if (builder.sceneMeter.Passed(10 + material->nameJp.size()))
      return StopAtCeiling(builder.run.ceiling,
                           CeilingStopPlace("FBX", builder.run.outputs.fbx, "as its materials are made"));
    const NarrowString name = MaterialName(static_cast<int32_t>(m), *material);
    // A material left out would shift every later one onto the polygons
    // numbered for the one before it.
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(builder.scene, name.c_str());
    if (!phong) return SceneObjectNotMade(NarrowString("the material ") + name);
    SceneMaterialEntry entry;
    entry.phong = phong;
    entry.material = material;
    builder.materials.PushBack(entry);

    phong->Emissive.Set(FbxDouble3{});
    phong->EmissiveFactor.Set(0.0);
    phong->Ambient.Set(Color3(material->ambient));
    phong->AmbientFactor.Set(1.0);
    phong->Diffuse.Set(Color3(material->diffuse));
    phong->DiffuseFactor.Set(1.0);
    phong->TransparencyFactor.Set(1.0 - material->diffuse.w);
    phong->ShadingModel.Set(FbxString("Phong"));
    phong->Shininess.Set(material->shiness);
    phong->Specular.Set(Color3(material->specular));
    phong->SpecularFactor.Set(1.0);
    if (node && node->AddMaterial(phong) < 0) return SceneObjectNotMade(NarrowString("the material ") + name);
  }
  return RunOutcome::Completed;
}

}  // namespace VELDRUN
