/*
 * Writes deformer and material objects. Each writer opens the object block through
 * BeginObjectBody, writes the object's properties and then its type-specific fields, and closes
 * with EndBlockField. Skins, clusters, blend shapes and blend shape channels are written as
 * Deformer blocks, and surface materials as Material blocks. For Lambert and Phong materials,
 * legacy combined values are computed, attached as properties so that WriteObjectProperties writes
 * them, and the ones created here are removed again afterwards. A null object, or a header that
 * WriteObjectHeader refuses, makes each writer return true without writing anything.
 */
#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace {

// A legacy material value computed from the material's current values.
struct LegacyValue
{
    const char* name;
    // Chooses whether the value sits in vector or in number, and whether the property is created
    // with the vector or the number data type.
    bool isVector;
    FbxDouble3 vector;
    double number;
    // True when a reference material of the same class has identical source values. The property
    // is then removed instead of written.
    bool sameAsReference;
};

// Multiplies each channel by factor: (0.5, 1, 0) by 0.4 gives (0.2, 0.4, 0).
FbxDouble3 Scaled(const FbxDouble3& color, double factor)
{
    return FbxDouble3{{color[0] * factor, color[1] * factor, color[2] * factor}};
}

// Mean of the three channels: (0.3, 0.6, 0.9) gives 0.6.
double Average(const FbxDouble3& color)
{
    return (color[0] + color[1] + color[2]) / 3.0;
}

}  // namespace

// Writes the matrix's 16 doubles, straight from its buffer, as one array field.
void Fbx7Writer::WriteMatrixField(const char* fieldName, const FbxAffineMatrix& matrix)
{
    WriteArrayField(fieldName, 16, matrix.Buffer());
}

// When the header is refused, nothing is opened and false is returned, so the caller must not
// close a block. On success the block is left open, and the caller must end it with EndBlockField.
bool Fbx7Writer::BeginObjectBody(FbxObject* object, const char* typeName, int version)
{
    if (!WriteObjectHeader(object, typeName, object->GetTypeName())) return false;
    mImpl->mFieldIO->FieldWriteBlockBegin();
    mImpl->mFieldIO->FieldWriteNamedI("Version", version);
    return true;
}

// ---------------------------------------------------------------- deformers

bool Fbx7Writer::WriteSkin(FbxSkin* skin)
{
    if (!skin || !BeginObjectBody(skin, "Deformer", 101)) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteObjectProperties(skin);
    // Written for every skin, whatever the export version number.
    fieldIO->FieldWriteNamedD("Link_DeformAcuracy", skin->GetDeformAccuracy());
    // The skinning type and the indices are written only for version numbers above 201100.
    if (GetVersionNumber() > 201100) {
        const FbxSkin::EType type = skin->GetSkinningType();
        const char* typeName = type == FbxSkin::eLinear           ? "Linear"
                               : type == FbxSkin::eDualQuaternion ? "DualQuaternion"
                               : type == FbxSkin::eBlend          ? "Blend"
                                                                  : nullptr;
        // A skinning type other than the three listed writes no SkinningType field.
        if (typeName) fieldIO->FieldWriteNamedS("SkinningType", typeName);
        const int count = skin->GetControlPointIndicesCount();
        if (count > 0) {
            WriteArrayField("Indexes", count, skin->GetControlPointIndices());
            // Blend weights are written only for the blend type, with the same count as the
            // indices, so the two arrays pair up entry by entry.
            if (type == FbxSkin::eBlend) {
                WriteArrayField("BlendWeights", count, skin->GetControlPointBlendWeights());
            }
        }
    }
    EndBlockField();
    return true;
}

bool Fbx7Writer::WriteCluster(FbxCluster* cluster)
{
    if (!cluster || !BeginObjectBody(cluster, "Deformer", 100)) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteObjectProperties(cluster);
    const FbxCluster::ELinkMode mode = cluster->GetLinkMode();
    // Only the additive and total-one modes write a Mode field. Any other mode writes none.
    if (mode == FbxCluster::eAdditive)
        fieldIO->FieldWriteNamedS("Mode", "Additive");
    else if (mode == FbxCluster::eTotalOne)
        fieldIO->FieldWriteNamedS("Mode", "Total1");
    // UserData is always written, as two strings: the id, then the data.
    fieldIO->FieldWriteBegin("UserData");
    fieldIO->FieldWriteS(cluster->GetUserDataId());
    fieldIO->FieldWriteS(cluster->GetUserData());
    fieldIO->FieldWriteEnd();
    const int count = cluster->GetControlPointIndicesCount();
    if (count > 0) {
        WriteArrayField("Indexes", count, cluster->GetControlPointIndices());
        WriteArrayField("Weights", count, cluster->GetControlPointWeights());
    }
    FbxAffineMatrix transform, link;
    cluster->GetTransformMatrix(transform);
    cluster->GetTransformLinkMatrix(link);
    // Transform is stored relative to the link, as the link's inverse times the cluster transform.
    // TransformLink holds the link matrix unchanged.
    const FbxAffineMatrix linkInverse = link.Inverse();
    WriteMatrixField("Transform", linkInverse * transform);
    WriteMatrixField("TransformLink", link);
    FbxProperty modelReference = cluster->FindProperty("SrcModelReference");
    // AssociateModel is written only when SrcModelReference exists and has a node as its first
    // source. Its transform is also taken relative to the link.
    if (modelReference.IsValid() && modelReference.GetSrcObject(FbxNode::ClassId, 0)) {
        FbxAffineMatrix associate;
        cluster->GetTransformAssociateModelMatrix(associate);
        fieldIO->FieldWriteBegin("AssociateModel");
        fieldIO->FieldWriteBlockBegin();
        WriteMatrixField("Transform", linkInverse * associate);
        EndBlockField();
    }
    // The parent matrix is written as a further Transform field directly in the cluster block, not
    // inside AssociateModel.
    if (cluster->IsTransformParentSet()) {
        FbxAffineMatrix parent;
        cluster->GetTransformParentMatrix(parent);
        WriteMatrixField("Transform", parent);
    }
    EndBlockField();
    return true;
}

bool Fbx7Writer::WriteBlendShape(FbxBlendShape* blendShape)
{
    // A blend shape writes only its properties, with no fields of its own.
    if (!blendShape || !BeginObjectBody(blendShape, "Deformer", 100)) return true;
    WriteObjectProperties(blendShape);
    EndBlockField();
    return true;
}

bool Fbx7Writer::WriteBlendShapeChannel(FbxBlendShapeChannel* channel)
{
    if (!channel || !BeginObjectBody(channel, "Deformer", 100)) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteObjectProperties(channel);
    fieldIO->FieldWriteNamedD("DeformPercent", channel->DeformPercent.Get());
    const int targets = channel->GetTargetShapeCount();
    // FullWeights is written only when there are targets and a weights array. Its length is the
    // target count.
    if (targets > 0 && channel->GetTargetShapeFullWeights()) {
        WriteArrayField("FullWeights", targets, channel->GetTargetShapeFullWeights());
    }
    EndBlockField();
    return true;
}

// ---------------------------------------------------------------- materials

bool Fbx7Writer::WriteMaterial(FbxSurfaceMaterial* material)
{
    if (!material || !BeginObjectBody(material, "Material", 102)) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;

    FbxObject* referenced = material->GetReferenceObject();
    FbxSurfaceMaterial* reference = referenced && referenced->Is(FbxSurfaceMaterial::ClassId)
                                        ? static_cast<FbxSurfaceMaterial*>(referenced)
                                        : nullptr;
    // The shading model is written, lowercased, when there is no reference or when it differs from
    // the reference's. A matching reference leaves it out.
    if (!reference || !material->ShadingModel.CompareValue(reference->ShadingModel)) {
        FbxString shading = material->ShadingModel.Get();
        fieldIO->FieldWriteNamedFbxString("ShadingModel", shading.Lower());
    }
    // MultiLayer follows the same rule and is written as 1 or 0.
    if (!reference || !material->MultiLayer.CompareValue(reference->MultiLayer))
        fieldIO->FieldWriteNamedI("MultiLayer", material->MultiLayer.Get() ? 1 : 0);

    // At most seven values: Emissive, Ambient, Diffuse, Opacity, and for Phong also Specular,
    // Shininess and Reflectivity.
    LegacyValue values[7];
    int valueCount = 0;
    // The Phong values are added only inside the Lambert branch below.
    const bool phong = material->Is(FbxSurfacePhong::ClassId);
    if (material->Is(FbxSurfaceLambert::ClassId)) {
        auto* lambert = static_cast<FbxSurfaceLambert*>(material);
        // A reference of the same class whose source values are equal makes
        // the legacy value redundant.
        const bool sameClass = reference && (phong ? reference->Is(FbxSurfacePhong::ClassId)
                                                   : reference->Is(FbxSurfaceLambert::ClassId));
        auto* lambertRef = sameClass ? static_cast<FbxSurfaceLambert*>(reference) : nullptr;
        auto* phongRef = sameClass && phong ? static_cast<FbxSurfacePhong*>(reference) : nullptr;
        // Gives true only when a reference exists and both the colour and its factor match
        // exactly. For a reference of another class the pointers passed are null, so it gives
        // false.
        auto colorPair = [](FbxPropertyT<FbxDouble3>& color, FbxPropertyT<double>& factor,
                            FbxPropertyT<FbxDouble3>* refColor, FbxPropertyT<double>* refFactor) {
            return refColor && color.Get() == refColor->Get() && factor.Get() == refFactor->Get();
        };
        auto addVector = [&](const char* name, FbxPropertyT<FbxDouble3>& color, FbxPropertyT<double>& factor,
                             FbxPropertyT<FbxDouble3>* refColor, FbxPropertyT<double>* refFactor) {
            // The written vector is the colour scaled by its factor: a colour of (1, 0.5, 0) with
            // factor 0.8 gives (0.8, 0.4, 0).
            values[valueCount++] = {name, true, Scaled(color.Get(), factor.Get()), 0.0,
                                    colorPair(color, factor, refColor, refFactor)};
        };
        addVector("Emissive", lambert->Emissive, lambert->EmissiveFactor, lambertRef ? &lambertRef->Emissive : nullptr,
                  lambertRef ? &lambertRef->EmissiveFactor : nullptr);
        addVector("Ambient", lambert->Ambient, lambert->AmbientFactor, lambertRef ? &lambertRef->Ambient : nullptr,
                  lambertRef ? &lambertRef->AmbientFactor : nullptr);
        addVector("Diffuse", lambert->Diffuse, lambert->DiffuseFactor, lambertRef ? &lambertRef->Diffuse : nullptr,
                  lambertRef ? &lambertRef->DiffuseFactor : nullptr);
        if (phong) {
            auto* phongMaterial = static_cast<FbxSurfacePhong*>(material);
            addVector("Specular", phongMaterial->Specular, phongMaterial->SpecularFactor,
                      phongRef ? &phongRef->Specular : nullptr, phongRef ? &phongRef->SpecularFactor : nullptr);
            values[valueCount++] = {"Shininess", false, FbxDouble3{}, phongMaterial->Shininess.Get(),
                                    phongRef && phongMaterial->Shininess.Get() == phongRef->Shininess.Get()};
        }
        // Opacity is one minus the mean transparent colour times the transparency factor: (0.5,
        // 0.5, 0.5) with factor 0.4 gives 1 - 0.5 * 0.4 = 0.8.
        values[valueCount++] = {
            "Opacity", false, FbxDouble3{},
            1.0 - Average(lambert->TransparentColor.Get()) * lambert->TransparencyFactor.Get(),
            colorPair(lambert->TransparentColor, lambert->TransparencyFactor,
                      lambertRef ? &lambertRef->TransparentColor : nullptr,
                      lambertRef ? &lambertRef->TransparencyFactor : nullptr)};
        if (phong) {
            auto* phongMaterial = static_cast<FbxSurfacePhong*>(material);
            const double factor = phongMaterial->ReflectionFactor.Get();
            // The factor is applied twice, once inside Scaled and once after the average:
            // reflection (1, 1, 1) with factor 0.5 gives 0.5 * 0.5 = 0.25.
            values[valueCount++] = {
                "Reflectivity", false, FbxDouble3{}, Average(Scaled(phongMaterial->Reflection.Get(), factor)) * factor,
                colorPair(phongMaterial->Reflection, phongMaterial->ReflectionFactor,
                          phongRef ? &phongRef->Reflection : nullptr, phongRef ? &phongRef->ReflectionFactor : nullptr)};
        }
    }

    // The legacy values live on the material only while its properties are
    // written.
    FbxProperty created[7];
    int createdCount = 0;
    for (int i = 0; i < valueCount; ++i) {
        const LegacyValue& value = values[i];
        // For a value equal to the reference's, any property of that name already on the material
        // is destroyed, so it is not written.
        if (value.sameAsReference) {
            FbxProperty existing = material->FindProperty(value.name);
            if (existing.IsValid()) existing.Destroy();
            continue;
        }
        bool found = false;
        // Create reports through found whether the property already existed. In either case the
        // computed value is set on it.
        FbxProperty property = FbxProperty::Create(material, value.isVector ? FbxVectorDT : FbxNumberDT, value.name,
                                                   "", true, &found);
        if (!property.IsValid()) continue;
        if (value.isVector)
            property.SetDouble3(value.vector);
        else
            property.SetDouble(value.number);
        // A property the material already had is its own; it stays.
        if (!found) created[createdCount++] = property;
    }

    // Properties are written while the legacy values are attached. Then only the properties
    // created here are destroyed, and properties the material already had keep the value set
    // above.
    WriteObjectProperties(material);
    for (int i = 0; i < createdCount; ++i) created[i].Destroy();

    EndBlockField();
    return true;
}
