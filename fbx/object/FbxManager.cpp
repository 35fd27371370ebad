// The manager of the FBX object model. Sections of this file: modules; life
// (creation, destruction, versions); objects; classes; data types; services
// (animation evaluator, libraries, messages, localisation, bind poses);
// registries (message types, binding operators); plug-ins.
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxPlugin.h"

#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxDataTypeRegistry.h"
#include "fbx/object/FbxKnownClasses.h"
#include "fbx/object/FbxPeripheral.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kMaxModules = 16;
const FbxManagerModule* gModules[kMaxModules];
int gModuleCount = 0;

int gManagerCount = 0;
// Set only by a constructor that finds no live manager, and cleared only by the destructor of the
// last live manager; a later manager never replaces it.
FbxManager* gFirstManager = nullptr;

// Process-wide class records keyed by name, shared by every manager; RegisterAllClasses fills it
// and UnregisterAllClasses empties it.
FbxClassMap gClassMap;
// Class ids cached by FindKnownClasses; a slot whose class is not registered holds an invalid id,
// which is why several tests check IsValid first.
FbxKnownClasses gKnown;

// The class-id variables filled by the last registration, cleared again
// when the classes go so that no variable names a freed record.
std::vector<FbxClassId*> gClassIdVariables;

// Declared ahead so that kOwnClasses can point at it.
void RegisterLogMessageTypes(FbxManager&);
// A registration step that fills the binding operator registry while the classes are being
// registered.
void RegisterBindingOperators(FbxManager&) { FbxRegisterBindingOperatorFunctions(); }

// This file's own registration rows, sorted together with the modules' rows. A row without a class
// name registers no class: RegisterAllClasses only runs its step, after the named rows of the same
// place.
const FbxClassRegistration kOwnClasses[] = {
    {1, "FbxObject", nullptr, &FbxObject::ClassId, &FbxObject::Allocate, "Object", nullptr, nullptr, nullptr},
    {32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &RegisterLogMessageTypes},
    {83, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &RegisterBindingOperators},
};

// Each pair holds a message type name and its type text. RegisterLogMessageTypes registers the
// pairs, and UnregisterAllClasses removes them again by name.
const char* const kLogMessageTypes[10][2] = {
    {"FbxLogMsg", "LOG"},
    {"FbxLogMsg:Debug", "DEBUG"},
    {"FbxLogMsg:Info", "INFO"},
    {"FbxLogMsg:Warning", "WARNING"},
    {"FbxLogMsg:Fatal", "FATAL"},
    {"FbxLogMsg:Error", "ERROR"},
    {"FbxLogMsg:Progress", "PROGRESS"},
    {"FbxLogMsg:BeginOp", "BEGIN-OP"},
    {"FbxLogMsg:EndOp", "END-OP"},
    {"FbxLogMsg:Journal", "JOURNAL"},
};

void RegisterLogMessageTypes(FbxManager&)
{
    // Each pair is registered as name, then type text.
    for (const auto& type : kLogMessageTypes) FbxMessageTypeRegistry::Register(type[0], type[1]);
}

// One built-in data type: the name it is registered under, the code passed to FbxDataType::Create,
// and the global variable that receives the created type.
struct DataTypeRow
{
    const char* name;
    int code;
    FbxDataType* variable;
};

// Several names share one code, yet each row still registers its own named type. The row order is
// the registration order, so it is also each type's index in FbxDataTypeList.
const DataTypeRow kDataTypes[] = {
    {"Byte", 1, &FbxByteDT},
    {"UByte", 2, &FbxUByteDT},
    {"Short", 3, &FbxShortDT},
    {"UShort", 4, &FbxUShortDT},
    {"UInteger", 5, &FbxUIntegerDT},
    {"LongLong", 6, &FbxLongLongDT},
    {"ULongLong", 7, &FbxULongLongDT},
    {"HalfFloat", 8, &FbxHalfFloatDT},
    {"Bool", 9, &FbxBoolDT},
    {"Integer", 10, &FbxIntegerDT},
    {"Float", 11, &FbxFloatDT},
    {"Number", 12, &FbxNumberDT},
    {"Vector2", 13, &FbxVector2DT},
    {"Vector", 14, &FbxVectorDT},
    {"Vector4", 15, &FbxVector4DT},
    {"Matrix", 16, &FbxMatrixDT},
    {"Enum", 17, &FbxEnumDT},
    {"stringlist", 17, &FbxStringListDT},
    {"Time", 19, &FbxTimeDT},
    {"TimeCode", 14, &FbxTimeCodeDT},
    {"Reference", 20, &FbxReferenceDT},
    {"KString", 18, &FbxKStringDT},
    {"charptr", 18, &FbxCharPtrDT},
    {"Action", 9, &FbxActionDT},
    {"event", 0, &FbxEventDT},
    {"Compound", 0, &FbxCompoundDT},
    {"Blob", 21, &FbxBlobDT},
    {"Distance", 22, &FbxDistanceDT},
    {"DateTime", 23, &FbxDateTimeDT},
    {"Color", 14, &FbxColorDT},
    {"ColorAndAlpha", 15, &FbxColorAndAlphaDT},
    {"object", 20, &FbxObjectDT},
    {"ReferenceProperty", 20, &FbxReferencePropertyDT},
    {"Real", 12, &FbxRealDT},
    {"Translation", 14, &FbxTranslationDT},
    {"Rotation", 14, &FbxRotationDT},
    {"Scaling", 14, &FbxScalingDT},
    {"Quaternion", 15, &FbxQuaternionDT},
    {"Lcl Translation", 14, &FbxLocalTranslationDT},
    {"Lcl Rotation", 14, &FbxLocalRotationDT},
    {"Lcl Scaling", 14, &FbxLocalScalingDT},
    {"Lcl Quaternion", 15, &FbxLocalQuaternionDT},
    {"Matrix Transformation", 16, &FbxTransformMatrixDT},
    {"Matrix Translation", 16, &FbxTranslationMatrixDT},
    {"Matrix Rotation", 16, &FbxRotationMatrixDT},
    {"Matrix Scaling", 16, &FbxScalingMatrixDT},
    {"Emissive", 14, &FbxMaterialEmissiveDT},
    {"EmissiveFactor", 12, &FbxMaterialEmissiveFactorDT},
    {"Ambient", 14, &FbxMaterialAmbientDT},
    {"AmbientFactor", 12, &FbxMaterialAmbientFactorDT},
    {"Diffuse", 14, &FbxMaterialDiffuseDT},
    {"DiffuseFactor", 12, &FbxMaterialDiffuseFactorDT},
    {"NormalMap", 14, &FbxMaterialNormalMapDT},
    {"Bump", 12, &FbxMaterialBumpDT},
    {"Transparent", 14, &FbxMaterialTransparentColorDT},
    {"TransparencyFactor", 12, &FbxMaterialTransparencyFactorDT},
    {"Specular", 14, &FbxMaterialSpecularDT},
    {"SpecularFactor", 12, &FbxMaterialSpecularFactorDT},
    {"Shininess", 12, &FbxMaterialShininessDT},
    {"Reflection", 14, &FbxMaterialReflectionDT},
    {"ReflectionFactor", 12, &FbxMaterialReflectionFactorDT},
    {"Displacement", 14, &FbxMaterialDisplacementDT},
    {"VectorDisplacement", 14, &FbxMaterialVectorDisplacementDT},
    {"Unknown Factor", 12, &FbxUnknownFactorDT},
    {"Unknown texture", 14, &FbxUnknownTextureDT},
    {"Url", 18, &FbxUrlDT},
    {"XRefUrl", 18, &FbxXRefUrlDT},
    {"LayerElementUndefined", 0, &FbxLayerElementUndefinedDT},
    {"LayerElementNormal", 15, &FbxLayerElementNormalDT},
    {"LayerElementBinormal", 15, &FbxLayerElementBinormalDT},
    {"LayerElementTangent", 15, &FbxLayerElementTangentDT},
    {"LayerElementMaterial", 20, &FbxLayerElementMaterialDT},
    {"LayerElementTexture", 20, &FbxLayerElementTextureDT},
    {"LayerElementPolygonGroup", 10, &FbxLayerElementPolygonGroupDT},
    {"LayerElementUV", 13, &FbxLayerElementUVDT},
    {"LayerElementVertexColor", 15, &FbxLayerElementVertexColorDT},
    {"LayerElementSmoothing", 10, &FbxLayerElementSmoothingDT},
    {"LayerElementCrease", 12, &FbxLayerElementCreaseDT},
    {"LayerElementHole", 9, &FbxLayerElementHoleDT},
    {"LayerElementUserData", 20, &FbxLayerElementUserDataDT},
    {"LayerElementVisibility", 9, &FbxLayerElementVisibilityDT},
    {"Intensity", 12, &FbxIntensityDT},
    {"Cone angle", 12, &FbxConeAngleDT},
    {"Fog", 12, &FbxFogDT},
    {"Shape", 12, &FbxShapeDT},
    {"FieldOfView", 12, &FbxFieldOfViewDT},
    {"FieldOfViewX", 12, &FbxFieldOfViewXDT},
    {"FieldOfViewY", 12, &FbxFieldOfViewYDT},
    {"OpticalCenterX", 12, &FbxOpticalCenterXDT},
    {"OpticalCenterY", 12, &FbxOpticalCenterYDT},
    {"Roll", 12, &FbxRollDT},
    {"Camera Index", 10, &FbxCameraIndexDT},
    {"TimeWarp", 12, &FbxTimeWarpDT},
    {"Visibility", 12, &FbxVisibilityDT},
    {"Visibility Inheritance", 9, &FbxVisibilityInheritanceDT},
    {"Translation UV", 14, &FbxTranslationUVDT},
    {"Scaling UV", 14, &FbxScalingUVDT},
    {"TextureRotation", 14, &FbxTextureRotationDT},
    {"HSB", 14, &FbxHSBDT},
    {"Orientation", 14, &FbxOrientationDT},
    {"Look at", 14, &FbxLookAtDT},
    {"Occlusion", 12, &FbxOcclusionDT},
    {"Weight", 12, &FbxWeightDT},
    {"IK Reach Translation", 12, &FbxIKReachTranslationDT},
    {"IK Reach Rotation", 12, &FbxIKReachRotationDT},
    {"Presets", 17, &FbxPresetsDT},
    {"Statistics", 18, &FbxStatisticsDT},
    {"Units", 18, &FbxUnitsDT},
    {"Warning", 18, &FbxWarningDT},
    {"Web", 18, &FbxWebDT},
    {"TextLine", 18, &FbxTextLineDT},
    {"Alias", 17, &FbxAliasDT},
};
// Pins the row count, so adding or dropping a row without updating this number fails to compile.
static_assert(sizeof(kDataTypes) / sizeof(kDataTypes[0]) == 112);

// An alias name that only the fallback in FindDataType accepts; aliases are never registered, so
// GetDataTypeCount does not count them.
struct OlderName
{
    const char* name;
    FbxDataType* type;
};

// Each alias points at a variable that RegisterDataTypes fills, so the fallback returns whatever
// that variable holds at lookup time: an empty FbxDataType once UnregisterAllDataTypes has run.
const OlderName kOlderNames[] = {
    {"bool", &FbxBoolDT},           {"int", &FbxIntegerDT},  {"ColorRGB", &FbxColorDT},
    {"ColorRGBA", &FbxColorAndAlphaDT}, {"KTime", &FbxTimeDT}, {"KTimeCode", &FbxTimeCodeDT},
    {"enum", &FbxEnumDT},           {"double", &FbxNumberDT}, {"Vector2D", &FbxVector2DT},
    {"Vector3D", &FbxVectorDT},     {"Vector4D", &FbxVector4DT}, {"float", &FbxFloatDT},
    {"matrix4x4", &FbxMatrixDT},
};

// Message type name to type text, shared by the whole process.
FbxMap<FbxString, FbxString> gMessageTypes;

// The binding operator names; entry i pairs with gCreators[i].
const char* const kBindingOperators[18] = {
    "AssignOp",   "ConditionalOperator", "SwitchOperator", "TRSToMatrix",
    "AddOp",      "SubstractOp",         "MultiplyOp",     "MultiplyDistOp",
    "OneOverXOp", "PowerOp",             "DegreeToRadian", "VectorDegreeToVectorRadian",
    "SphericalToCartesian", "IsSceneYUp", "SymbolIDOp",    "SpotDistributionChooser",
    "NodePosition", "NodeDirection",
};

// One creator per operator, made on first registration and kept for the
// process: it answers its name and makes the operator's function object.
class BindingOperatorCreator
{
public:
    // Only the pointer is kept, so the name must outlive the creator; the literals of
    // kBindingOperators do.
    explicit BindingOperatorCreator(const char* name) : mName(name) {}
    virtual ~BindingOperatorCreator() {}
    virtual const char* GetName() const { return mName; }
    virtual FbxBindingOperatorFunction* CreateFunction() const
    {
        // With nothrow new, a failed allocation returns null to the caller of
        // FbxCreateBindingOperatorFunction instead of throwing.
        return new (std::nothrow) FbxBindingOperatorFunction(mName);
    }

private:
    const char* mName;
};
// Filled lazily and never freed here; a second registration reuses the creators that already
// exist.
BindingOperatorCreator* gCreators[18];
// Maps each name to its creator. Unregistering erases the entries but leaves the creators in
// gCreators.
FbxMap<FbxString, BindingOperatorCreator*> gBindingOperators;

template <class F>
void ForEachModule(F f)
{
    // Runs the modules forward, in the order they were added.
    for (int i = 0; i < gModuleCount; ++i) f(*gModules[i]);
}

template <class F>
void ForEachModuleReversed(F f)
{
    // Runs the modules backward, so exit hooks run in the reverse order of the init hooks.
    for (int i = gModuleCount - 1; i >= 0; --i) f(*gModules[i]);
}

// Refreshes gKnown from gClassMap. It runs after registration and after UnregisterClass, so no
// cached id names a removed record.
void FindKnownClasses()
{
    struct Known
    {
        // A pointer to member, so one loop can write every slot of gKnown.
        FbxClassId FbxKnownClasses::*slot;
        const char* name;
    };
    static const Known kKnown[] = {
        {&FbxKnownClasses::mDocument, "FbxDocument"},
        {&FbxKnownClasses::mScene, "FbxScene"},
        {&FbxKnownClasses::mLibrary, "FbxLibrary"},
        {&FbxKnownClasses::mNode, "FbxNode"},
        {&FbxKnownClasses::mNodeAttribute, "FbxNodeAttribute"},
        {&FbxKnownClasses::mConstraint, "FbxConstraint"},
        {&FbxKnownClasses::mDeformer, "FbxDeformer"},
        {&FbxKnownClasses::mGeometry, "FbxGeometry"},
        {&FbxKnownClasses::mGeometryWeightedMap, "FbxGeometryWeightedMap"},
        {&FbxKnownClasses::mSkin, "FbxSkin"},
        {&FbxKnownClasses::mCluster, "FbxCluster"},
        {&FbxKnownClasses::mCharacterPose, "FbxCharacterPose"},
        {&FbxKnownClasses::mImplementation, "FbxImplementation"},
    };
    // FindClass gives an invalid id for a missing name, so a slot becomes invalid rather than
    // stale.
    for (const Known& known : kKnown) gKnown.*known.slot = FbxManager::FindClass(known.name);
}

bool IsCharacterPose(const FbxObject* object)
{
    // Checking IsValid first makes the test false when FbxCharacterPose is not registered.
    return gKnown.mCharacterPose.IsValid() && object->GetClassId().Is(gKnown.mCharacterPose);
}

// Destroys the first entry until the list is empty; an object that fails to
// leave the list is taken out so the loop always ends.
void DestroyAllOf(FbxObjectList& list)
{
    // Saved once, so each character pose's temporary switch restores the caller's setting.
    const bool saved = FbxObject::GetNoRecursiveDestroy();
    while (list.GetCount() > 0) {
        FbxObject* object = list[0];
        bool pose = IsCharacterPose(object);
        // Character poses are destroyed without recursing into their connections; every other
        // object follows the current setting.
        if (pose) FbxObject::SetNoRecursiveDestroy(true);
        object->Destroy(false);
        if (pose) FbxObject::SetNoRecursiveDestroy(saved);
        // Destroy normally unregisters the object, which shifts the list. If it did not, this
        // removal keeps the loop from picking the same object again.
        if (list.GetCount() > 0 && list[0] == object) list.RemoveAt(0);
    }
}

// Orders pointers by numeric address, so that std::sort and std::equal_range in ApplyPending agree
// on one strict order.
bool ByAddress(FbxObject* a, FbxObject* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }

}  // namespace

// A read-only view of the cached class ids for code outside this file.
const FbxKnownClasses& FbxGetKnownClasses() { return gKnown; }

// ---------------------------------------------------------------- modules

bool FbxManager::AddModule(const FbxManagerModule* module)
{
    // A null module is refused.
    if (!module) return false;
    // Adding a module that is already present succeeds without a second entry, so its hooks never
    // run twice.
    for (int i = 0; i < gModuleCount; ++i)
        if (gModules[i] == module) return true;
    // When the table is full the call returns false and the module is not added.
    if (gModuleCount == kMaxModules) return false;
    gModules[gModuleCount++] = module;
    return true;
}

void FbxManager::RemoveModule(const FbxManagerModule* module)
{
    for (int i = 0; i < gModuleCount; ++i) {
        if (gModules[i] == module) {
            // Shifts the later entries down, which keeps the relative order of the modules, and so
            // of their hooks.
            for (int j = i + 1; j < gModuleCount; ++j) gModules[j - 1] = gModules[j];
            --gModuleCount;
            // Only the first match is removed; AddModule never stores duplicates.
            return;
        }
    }
}

// ---------------------------------------------------------------- life

FbxManager* FbxManager::Create()
{
    // The memory comes from FbxMemAlloc and the manager is built in it by placement new, so it
    // must be released with Destroy, never with delete.
    void* memory = FbxMemAlloc(sizeof(FbxManager));
    // If the allocation fails, the call returns null and constructs nothing.
    return memory ? new (memory) FbxManager() : nullptr;
}

void FbxManager::Destroy()
{
    // The explicit destructor call pairs with the placement new in Create; this must not be used
    // after the line below.
    this->~FbxManager();
    FbxMemFree(this);
}

FbxManager::FbxManager()
{
    // Read before the increment at the end of the constructor, so every step below sees only the
    // managers that already existed.
    const bool first = gManagerCount == 0;
    if (first) {
        // Process setup runs in this order: time mode, then each module's process hook, then the
        // symbol table, then the default peripherals.
        FbxTime::InitGlobalTimeMode();
        ForEachModule([](const FbxManagerModule& m) {
            if (m.mProcessInit) m.mProcessInit();
        });
        FbxSymbolTable::Create();
        FbxCreateDefaultPeripherals();
        gFirstManager = this;
    }
    // Each module's services are set up for every manager, and before the classes are registered,
    // so the registration steps can use them.
    ForEachModule([this](const FbxManagerModule& m) {
        if (m.mServicesInit) m.mServicesInit(*this);
    });
    if (first) {
        // Classes and data types are process-wide. Only a manager created while none is live
        // registers them; later managers share them.
        RegisterAllClasses();
        RegisterDataTypes();
    }
    // The per-manager hooks run last, once the classes and data types exist.
    ForEachModule([this](const FbxManagerModule& m) {
        if (m.mManagerInit) m.mManagerInit(*this);
    });
    // Counted only once construction has finished.
    ++gManagerCount;
}

FbxManager::~FbxManager()
{
    // Plug-ins are unloaded first, before any module hook runs and before any object is torn down.
    UnloadPlugins();
    // Destroyed objects must leave the lists, so no unregistration stays deferred.
    while (mDeferredCount > 0) EndDeferredUnregistration();
    // The manager exit hooks run in reverse order, before the libraries and objects are destroyed.
    ForEachModuleReversed([this](const FbxManagerModule& m) {
        if (m.mManagerExit) m.mManagerExit(*this);
    });
    // The libraries are destroyed in user, system, root order. Each slot is cleared, so
    // KeepsInASlot no longer reports it.
    for (FbxObject** slot : {&mUserLibraries, &mSystemLibraries, &mRootLibrary}) {
        if (*slot) (*slot)->Destroy(false);
        *slot = nullptr;
    }
    // Documents go before plain objects.
    DestroyAllOf(mDocuments);
    DestroyAllOf(mObjects);
    // An evaluator taken out of the list, or an option tree of another
    // manager, outlives the manager: it must not tell the manager anything
    // later.
    for (FbxObject** slot : {&mDefaultEvaluator, &mIOSettings}) {
        // LeaveHolder stops the object from telling this manager about its destruction.
        if (*slot) (*slot)->LeaveHolder(this);
        *slot = nullptr;
    }
    // Deletes any notification the manager owns, closing it first if it is open.
    SetUserNotification(nullptr);

    // True when this is the only live manager; the process-wide registries then go with it.
    const bool last = gManagerCount == 1;
    if (last) {
        // Data types are removed before classes, and both before the modules' service exit hooks.
        UnregisterAllDataTypes();
        UnregisterAllClasses();
    }
    ForEachModuleReversed([this](const FbxManagerModule& m) {
        if (m.mServicesExit) m.mServicesExit(*this);
    });
    // The registry is dropped here without being deleted.
    mIOPluginRegistry = nullptr;
    mFileTypeMap.Clear();
    // The manager owns the emitter; GetMessageEmitter creates it lazily and SetMessageEmitter
    // replaces it.
    delete mMessageEmitter;
    mMessageEmitter = nullptr;
    // The last manager tears down the process state: symbol table, module process exits,
    // peripherals, criteria cache, global libraries.
    if (last) {
        gFirstManager = nullptr;
        FbxSymbolTable::Destroy();
        ForEachModuleReversed([](const FbxManagerModule& m) {
            if (m.mProcessExit) m.mProcessExit();
        });
        FbxDestroyDefaultPeripherals();
        FbxCriteriaCache::Destroy();
        ReleaseGlobalLibraries();
    }
    // Decremented last, so the hooks above still see this manager counted.
    --gManagerCount;
}

// Returns null when no manager is live.
FbxManager* FbxManager::GetFirstManager() { return gFirstManager; }

const char* FbxManager::GetVersion(bool full) { return full ? "2015.1 Release (228957)" : "2015.1"; }

void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision)
{
    // Worked example: 7400 / 1000 gives major 7, 7400 % 1000 / 100 gives minor 4, and 7400 % 100
    // gives revision 0.
    const int version = 7400;
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
}

// ---------------------------------------------------------------- objects

FbxObject* FbxManager::CreateObject(const FbxClassId& classId, const char* name, FbxObject* container,
                                    const FbxObject* from)
{
    // The class id's own Create builds the object; if it returns null, nothing is connected or
    // registered.
    FbxObject* object = classId.Create(this, name, from);
    if (!object) return nullptr;
    // A copy takes the runtime class of its source object, not classId.
    object->SetRuntimeClassId(from ? from->GetRuntimeClassId() : classId);
    // The object is connected to the container's root property before it is registered.
    if (container) container->RootProperty().ConnectSrcObject(object, 0);
    // Registration comes last, so a failed create leaves nothing in the lists.
    RegisterObject(object);
    return object;
}

void FbxManager::RegisterObject(FbxObject* object)
{
    if (!object) return;
    // An object goes into mDocuments only when the document class is known and the object is a
    // document; in every other case it goes into mObjects.
    if (gKnown.mDocument.IsValid() && object->Is(gKnown.mDocument))
        mDocuments.Add(object);
    else
        mObjects.Add(object);
}

void FbxManager::UnregisterObject(FbxObject* object)
{
    if (!object) return;
    // While unregistration is deferred, each removal is queued for its list and applied by
    // EndDeferredUnregistration; until then the object stays listed.
    if (mDeferredCount > 0) {
        const bool document = gKnown.mDocument.IsValid() && object->Is(gKnown.mDocument);
        (document ? mPendingDocuments : mPendingObjects).Add(object);
        return;
    }
    // Tries mDocuments first; one occurrence leaves, from whichever list holds it.
    if (!mDocuments.RemoveValue(object)) mObjects.RemoveValue(object);
}

void FbxManager::RegisterObjects(const FbxArray<FbxObject*>& objects)
{
    for (FbxObject* object : objects) RegisterObject(object);
}

void FbxManager::UnregisterObjects(const FbxArray<FbxObject*>& objects)
{
    for (FbxObject* object : objects) UnregisterObject(object);
}

void FbxManager::ApplyPending(FbxObjectList& list, FbxArray<FbxObject*>& pending)
{
    // Each pending entry removes one occurrence, the first ones; the list
    // keeps its order so that nothing downstream depends on where objects
    // were allocated.
    std::vector<FbxObject*> sorted(pending.begin(), pending.end());
    // Sorting lets each list entry be matched by equal_range, rather than by scanning every
    // pending entry.
    std::sort(sorted.begin(), sorted.end(), ByAddress);
    // Marks the pending entries already matched. A pointer queued twice removes two occurrences,
    // and a pointer queued once removes only the first. Example: list [A,B,A] with pending [A]
    // becomes [B,A]; with pending [A,A] it becomes [B].
    std::vector<bool> used(sorted.size(), false);
    std::vector<int> removed;
    for (int i = 0; i < list.GetCount(); ++i) {
        FbxObject* entry = list[i];
        auto range = std::equal_range(sorted.begin(), sorted.end(), entry, ByAddress);
        for (auto it = range.first; it != range.second; ++it) {
            size_t at = static_cast<size_t>(it - sorted.begin());
            if (!used[at]) {
                used[at] = true;
                removed.push_back(i);
                break;
            }
        }
    }
    // Removing from the back keeps the remaining indices, which were collected in increasing
    // order, valid.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) list.RemoveAt(*it);
    // Pending entries that matched nothing in the list are dropped as well.
    pending.Clear();
}

void FbxManager::EndDeferredUnregistration()
{
    // A call with no deferral open does nothing.
    if (mDeferredCount <= 0) return;
    ApplyPending(mDocuments, mPendingDocuments);
    ApplyPending(mObjects, mPendingObjects);
    // The queues are applied at every end call, not only the outermost. While the count stays
    // positive, new removals are queued again.
    --mDeferredCount;
}

// Decides whether source goes with owner. A scene takes everything. A node takes constraints,
// deformers, and any attribute linked to fewer than two nodes. A geometry takes deformers and
// weighted maps, and a skin takes clusters. All other cases follow recursive, and a null owner or
// source gives false.
bool FbxManager::ShouldDestroyWithOwner(const FbxObject* owner, const FbxObject* source, bool recursive)
{
    if (!owner || !source) return false;
    FbxClassId ownerClass = owner->GetClassId();
    FbxClassId sourceClass = source->GetClassId();
    if (ownerClass.Is(gKnown.mScene)) return true;
    if (ownerClass.Is(gKnown.mNode)) {
        // Example: an attribute shared by two nodes gives a count of 2, so it survives.
        if (sourceClass.Is(gKnown.mNodeAttribute)) return source->GetDstObjectCount(gKnown.mNode) < 2;
        if (sourceClass.Is(gKnown.mConstraint) || sourceClass.Is(gKnown.mDeformer)) return true;
        return recursive;
    }
    if (ownerClass.Is(gKnown.mGeometry)) {
        if (sourceClass.Is(gKnown.mDeformer) || sourceClass.Is(gKnown.mGeometryWeightedMap)) return true;
        return recursive;
    }
    if (ownerClass.Is(gKnown.mSkin) && sourceClass.Is(gKnown.mCluster)) return true;
    return recursive;
}

void FbxManager::DestroyUnflaggedObjects()
{
    // The modules reset the default evaluator first, so it holds nothing that is about to be
    // destroyed.
    if (mDefaultEvaluator) {
        ForEachModule([this](const FbxManagerModule& m) {
            if (m.mResetEvaluator) m.mResetEvaluator(mDefaultEvaluator);
        });
    }
    FbxArray<FbxObject*> keptDocuments, keptObjects;
    for (FbxObjectList* pair : {&mDocuments, &mObjects}) {
        FbxObjectList& list = *pair;
        FbxArray<FbxObject*>& kept = pair == &mDocuments ? keptDocuments : keptObjects;
        // Runs backward, so RemoveAt leaves the lower indices unchanged.
        for (int i = list.GetCount() - 1; i >= 0; --i) {
            if (list[i]->GetObjectFlags(FbxObject::eFlagSystem)) {
                kept.Add(list[i]);
                list.RemoveAt(i);
            }
        }
    }
    // Only objects without the system flag are left in the lists at this point.
    DestroyAllOf(mDocuments);
    DestroyAllOf(mObjects);
    // The kept objects were collected backward, so they return in the reverse of their former
    // order, after anything registered during the destruction.
    for (FbxObject* object : keptObjects) mObjects.Add(object);
    for (FbxObject* document : keptDocuments) mDocuments.Add(document);
}

void FbxManager::DestroyObjectsOfClass(const FbxClassId& classId)
{
    // Takes a snapshot first, since Destroy changes mObjects during the loop; Is matches derived
    // classes too.
    FbxArray<FbxObject*> matching;
    for (int i = 0; i < mObjects.GetCount(); ++i)
        if (mObjects[i]->Is(classId)) matching.Add(mObjects[i]);
    // One destruction may cascade into another object of the list: only
    // objects still registered are destroyed.
    for (FbxObject* object : matching)
        if (mObjects.Find(object) != -1) object->Destroy(false);
}

FbxDocument* FbxManager::GetDocument(int index) const
{
    // An index out of range gives null.
    return reinterpret_cast<FbxDocument*>(mDocuments.GetAt(index, nullptr));
}

// ---------------------------------------------------------------- classes

void FbxManager::RegisterAllClasses()
{
    struct Row
    {
        const FbxClassRegistration* row;
        int order;
    };
    std::vector<Row> rows;
    int order = 0;
    // This file's rows come first, then each module's rows in module order; stable_sort keeps that
    // order among rows that compare equal.
    for (const FbxClassRegistration& row : kOwnClasses) rows.push_back({&row, order++});
    ForEachModule([&](const FbxManagerModule& m) {
        for (int i = 0; i < m.mClassCount; ++i) rows.push_back({&m.mClasses[i], order++});
    });
    // By place; at one place the class before its steps, then module order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.row->mPlace != b.row->mPlace) return a.row->mPlace < b.row->mPlace;
        // Named rows sort before nameless step rows of the same place, and rows of the same kind
        // keep their input order.
        return a.row->mName != nullptr && b.row->mName == nullptr;
    });
    for (const Row& entry : rows) {
        const FbxClassRegistration& row = *entry.row;
        if (row.mName) {
            FbxClassId id;
            // The parent is read from the parent's variable as it is now, so the parent's row must
            // be handled earlier to be valid; with no parent pointer an empty id is passed.
            id.Create(row.mName, row.mParentId ? *row.mParentId : FbxClassId(), row.mAllocator, row.mTypeName,
                      row.mSubTypeName);
            if (id.IsValid() && !gClassMap.Insert(id).second) id.Destroy();  // a second row of one name
            // Only classes with a type name can be found through FindFbxFileClass.
            if (id.IsValid() && row.mTypeName) mFileTypeMap.Insert(id);
            if (row.mClassId) {
                *row.mClassId = id;
                // Recorded so that UnregisterAllClasses and UnregisterClass can reset the variable
                // later.
                gClassIdVariables.push_back(row.mClassId);
            }
            if (row.mNamePrefix) id.SetNamePrefix(row.mNamePrefix);
        }
        // A named row's step runs after its class has been created.
        if (row.mStep) row.mStep(*this);
    }
    // Runs after every row, so gKnown reflects all the registered classes.
    FindKnownClasses();
}

void FbxManager::UnregisterAllClasses()
{
    // The modules' class exit hooks run in reverse order while the records still exist.
    ForEachModuleReversed([](const FbxManagerModule& m) {
        if (m.mClassesExit) m.mClassesExit();
    });
    // Also empties the operator and log message registries that the registration steps filled.
    FbxUnregisterBindingOperatorFunctions();
    for (const auto& type : kLogMessageTypes) FbxMessageTypeRegistry::Unregister(type[0]);
    // Erases the minimum until the map is empty. The id is copied before Erase, so Destroy still
    // receives it.
    while (auto* node = gClassMap.Minimum()) {
        FbxClassId id = node->mSecond;
        gClassMap.Erase(id);
        id.Destroy();
    }
    // A variable left pointing at a freed record would be read by the next
    // class test; the next first manager fills them again.
    for (FbxClassId* variable : gClassIdVariables) *variable = FbxClassId();
    gClassIdVariables.clear();
    // The cached ids are cleared too, so RegisterObject and IsCharacterPose see invalid ids until
    // the next registration.
    gKnown = FbxKnownClasses();
}

void FbxManager::UnregisterClass(const FbxClassId& classId)
{
    if (!classId.IsValid()) return;
    // The classes derived from it leave with it: their records name it as
    // their parent, and every class test walks that chain.
    std::vector<FbxClassId> leaving{classId};
    // Walks the classes in name order; a class is counted as derived when it Is() classId.
    for (FbxClassId id = GetFirstClass(); id.IsValid(); id = GetNextClass(id))
        if (id != classId && id.Is(classId)) leaving.push_back(id);
    DestroyObjectsOfClass(classId);
    FbxArray<FbxObject*> documents;
    for (int i = 0; i < mDocuments.GetCount(); ++i)
        if (mDocuments[i]->Is(classId)) documents.Add(mDocuments[i]);
    // Rechecks registration before each Destroy, as DestroyObjectsOfClass does, since one
    // destruction may cascade into another.
    for (FbxObject* document : documents)
        if (mDocuments.Find(document) != -1) document->Destroy(false);
    // A document's own info sits in no list; left alive, it would keep the
    // record freed below.
    for (int i = 0; i < mDocuments.GetCount(); ++i) mDocuments[i]->DestroyHeldOfClass(classId);
    for (FbxClassId id : leaving) {
        // Erased only when the entry under that name is this very record, so a different record
        // with the same name is left alone.
        if (auto* node = gClassMap.FindByName(id.GetName()); node && node->mSecond == id) gClassMap.Erase(id);
        if (auto* node = mFileTypeMap.Find(id); node && node->mSecond == id) mFileTypeMap.Erase(id);
        // Any variable naming a leaving class becomes invalid.
        for (FbxClassId* variable : gClassIdVariables)
            if (*variable == id) *variable = FbxClassId();
    }
    // Records are freed only after no map or variable still names them.
    for (FbxClassId id : leaving) id.Destroy();
    // Refreshes gKnown, which may have named a removed class.
    FindKnownClasses();
}

bool FbxManager::RegisterClassInMap(const FbxClassId& classId)
{
    // An invalid id is refused.
    return classId.IsValid() && gClassMap.Insert(classId).first != nullptr;
}

int FbxManager::GetClassCount() { return gClassMap.GetSize(); }

FbxClassId FbxManager::OverrideClassAllocator(const FbxClassId& classId, FbxObjectAllocator allocator)
{
    FbxClassId id = classId;
    id.SetAllocator(allocator);
    return id;
}

FbxClassId FbxManager::FindClass(const char* className)
{
    auto* node = gClassMap.FindByName(className);
    return node ? node->mSecond : FbxClassId();
}

FbxClassId FbxManager::GetFirstClass()
{
    auto* node = gClassMap.Minimum();
    return node ? node->mSecond : FbxClassId();
}

// Steps to the class that follows classId's name; a name not in the map gives an invalid id, which
// ends the walk.
FbxClassId FbxManager::GetNextClass(const FbxClassId& classId)
{
    auto* node = gClassMap.FindByName(classId.GetName());
    node = node ? FbxClassMap::Next(node) : nullptr;
    return node ? node->mSecond : FbxClassId();
}

FbxClassId FbxManager::FindFbxFileClass(const char* typeName, const char* subTypeName) const
{
    // The const_cast is needed because Find is not const.
    return const_cast<FbxFileTypeMap&>(mFileTypeMap).Find(typeName, subTypeName);
}

int FbxManager::GetFileTypeCount() const { return mFileTypeMap.GetSize(); }

// ---------------------------------------------------------------- data types

void FbxManager::RegisterDataTypes()
{
    // Case matters, so "Bool" and "bool" differ; the lower-case alias names reach only the
    // fallback in FindDataType.
    FbxDataTypeNameMap.SetCaseSensitive(true);
    // Each variable receives the created type even when a name already registered keeps the type
    // out of the list.
    for (const DataTypeRow& row : kDataTypes) *row.variable = RegisterDataType(row.name, row.code);
}

FbxDataType FbxManager::RegisterDataType(const char* name, int typeCode)
{
    FbxDataType type = FbxDataType::Create(name, typeCode);
    // A name that FindDataType already answers, aliases included, is not added again, although the
    // new type is still returned.
    if (type.Valid() && FindDataType(name) == FbxUndefinedDT) {
        int index = FbxDataTypeList.Add(type);
        // The map stores the list index cast to a pointer; FindDataType casts it back.
        if (index >= 0) FbxDataTypeNameMap.Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
    }
    return type;
}

FbxDataType FbxManager::FindDataType(const char* name)
{
    int index = -1;
    // Find writes the slot index within the map; the slot holds the list index.
    FbxDataTypeNameMap.Find(name, &index);
    if (index != -1) {
        intptr_t position = reinterpret_cast<intptr_t>(FbxDataTypeNameMap.GetAt(index));
        // A position out of range gives FbxUndefinedDT.
        return FbxDataTypeList.GetAt(static_cast<int>(position), FbxUndefinedDT);
    }
    // Reached only for unregistered names; a null name skips the comparisons.
    for (const OlderName& older : kOlderNames)
        if (name && strcmp(name, older.name) == 0) return *older.type;
    return FbxUndefinedDT;
}

int FbxManager::GetDataTypeCount() { return FbxDataTypeList.GetCount(); }

FbxDataType FbxManager::GetDataType(int index) { return FbxDataTypeList.GetAt(index, FbxUndefinedDT); }

void FbxManager::UnregisterAllDataTypes()
{
    // Every type is destroyed before the list and the map are emptied.
    for (FbxDataType& type : FbxDataTypeList) type.Destroy();
    FbxDataTypeList.Clear();
    FbxDataTypeNameMap.Clear();
    // The variables would otherwise name freed pages.
    for (const DataTypeRow& row : kDataTypes) *row.variable = FbxDataType();
}

// ---------------------------------------------------------------- services

FbxAnimEvaluator* FbxManager::GetDefaultAnimEvaluator()
{
    // Made on the first request and given the system flag, so DestroyUnflaggedObjects keeps it.
    if (!mDefaultEvaluator) {
        FbxObject* evaluator = CreateObject(FindClass("FbxAnimEvalClassic"), "FbxCoreDefaultEvaluator");
        if (evaluator) evaluator->SetObjectFlags(FbxObject::eFlagSystem, true);
        mDefaultEvaluator = Hold(evaluator);
    }
    return reinterpret_cast<FbxAnimEvaluator*>(mDefaultEvaluator);
}

FbxLibrary* FbxManager::GetRootLibrary() const { return reinterpret_cast<FbxLibrary*>(mRootLibrary); }
FbxLibrary* FbxManager::GetSystemLibraries() const { return reinterpret_cast<FbxLibrary*>(mSystemLibraries); }
FbxLibrary* FbxManager::GetUserLibraries() const { return reinterpret_cast<FbxLibrary*>(mUserLibraries); }

bool FbxManager::SetLibraries(FbxObject* root, FbxObject* system, FbxObject* user)
{
    // All three libraries are checked before any slot changes, so a refusal leaves every slot as
    // it was; null entries pass.
    for (FbxObject* library : {root, system, user})
        if (library && (library->IsHeldElsewhere(this) || library->IsBeingDestroyed())) return false;
    // The former libraries are released only after the new ones are held, so one that stays in a
    // slot, or moves to another, is still kept.
    FbxObject* const formers[] = {mRootLibrary, mSystemLibraries, mUserLibraries};
    mRootLibrary = Hold(root);
    mSystemLibraries = Hold(system);
    mUserLibraries = Hold(user);
    // Example: swapping root and system leaves both formers in a slot, so neither leaves its
    // holder.
    for (FbxObject* former : formers) Release(former);
    return true;
}

// The tree is an FbxObject first, so its address is the object's.
FbxIOSettings* FbxManager::GetIOSettings() const { return reinterpret_cast<FbxIOSettings*>(mIOSettings); }

bool FbxManager::SetIOSettings(FbxIOSettings* settings)
{
    FbxObject* tree = reinterpret_cast<FbxObject*>(settings);
    // Setting the same tree again changes nothing.
    if (tree == mIOSettings) return true;
    // A tree that refuses this holder is not installed, and the former tree stays.
    if (tree && !tree->SetHolder(this)) return false;
    FbxObject* const former = mIOSettings;
    mIOSettings = tree;
    // Released after the swap, and only if no other slot keeps it.
    Release(former);
    return true;
}

bool FbxManager::KeepsInASlot(const FbxObject* object) const
{
    for (const FbxObject* kept : {mRootLibrary, mSystemLibraries, mUserLibraries, mDefaultEvaluator, mIOSettings})
        if (kept == object) return true;
    return false;
}

// An object tells one holder when it is destroyed, and that holder is this
// manager for every slot: it must go on telling it while any slot keeps it.
void FbxManager::Release(FbxObject* former)
{
    // A null object, or one still kept in some slot, is left untouched.
    if (former && !KeepsInASlot(former)) former->LeaveHolder(this);
}

void FbxManager::LetGo(FbxObject* object)
{
    // Clears every slot naming the object without telling the object; one object held in two slots
    // clears both.
    for (FbxObject** slot : {&mRootLibrary, &mSystemLibraries, &mUserLibraries, &mDefaultEvaluator, &mIOSettings})
        if (*slot == object) *slot = nullptr;
}

bool FbxManager::ClearSystemFlag(FbxObject* object)
{
    // Always returns true; a null object is ignored.
    if (object) object->SetObjectFlags(FbxObject::eFlagSystem, false);
    return true;
}

FbxMessageEmitter& FbxManager::GetMessageEmitter()
{
    // Created lazily and owned by the manager.
    if (!mMessageEmitter) mMessageEmitter = new FbxMessageEmitter();
    return *mMessageEmitter;
}

bool FbxManager::SetMessageEmitter(FbxMessageEmitter* emitter)
{
    // Setting the current emitter again changes nothing; null installs a fresh default emitter.
    if (emitter && emitter == mMessageEmitter) return true;
    FbxArray<FbxMessage*> items;
    // Messages are taken from the old emitter before it is deleted and handed to the new one in
    // the same order.
    if (mMessageEmitter) mMessageEmitter->ReleaseItems(items);
    delete mMessageEmitter;
    mMessageEmitter = emitter ? emitter : new FbxMessageEmitter();
    for (FbxMessage* message : items) mMessageEmitter->AddItem(message);
    // Points the notification at the new emitter, so it keeps no pointer to the deleted one.
    if (mUserNotification) mUserNotification->SetMessageEmitter(mMessageEmitter);
    return true;
}

void FbxManager::SetUserNotification(FbxUserNotification* notification)
{
    // Setting the same object again does not delete it.
    if (notification == mUserNotification) return;
    if (mUserNotification) {
        if (mUserNotification->IsOpened()) mUserNotification->Close();
        // Once set, the manager owns the notification; the old one is closed if open, then
        // deleted.
        delete mUserNotification;
    }
    mUserNotification = notification;
}

void FbxManager::AddLocalization(FbxLocalization* localization)
{
    // Null is ignored; the same localization can be added twice.
    if (localization) mLocalizations.Add(localization);
}

void FbxManager::RemoveLocalization(FbxLocalization* localization) { mLocalizations.RemoveValue(localization); }

bool FbxManager::SetLocale(const char* locale)
{
    // An empty list gives false. Every localization is still asked, and any one refusing makes the
    // result false.
    bool switched = mLocalizations.GetCount() > 0;
    for (FbxLocalization* localization : mLocalizations)
        if (!localization->SetLocale(locale)) switched = false;
    return switched;
}

const char* FbxManager::Localize(const char* text, const char* defaultText) const
{
    // The first localization with a translation wins, in the order they were added.
    for (const FbxLocalization* localization : mLocalizations)
        if (const char* translation = localization->Translate(text)) return translation;
    // Falls back to defaultText, then to the text itself.
    return defaultText ? defaultText : text;
}

int FbxManager::GetBindPoseCount(const FbxObject* scene) const
{
    // Looked up by name on each call; without FbxPose registered the count is zero.
    const FbxClassId pose = FindClass("FbxPose");
    if (!scene || !pose.IsValid()) return 0;
    int count = 0;
    for (int i = 0, n = scene->GetSrcObjectCount(pose); i < n; ++i)
        if (const FbxObject* source = scene->GetSrcObject(pose, i); source && source->IsBindPose()) ++count;
    return count;
}

// ---------------------------------------------------------------- registries

void FbxMessageTypeRegistry::Register(const char* name, const char* typeText)
{
    // Inserted with empty text, then the text is set on the node that Insert returns.
    auto inserted = gMessageTypes.Insert(FbxString(name), FbxString());
    if (inserted.first) inserted.first->mSecond = typeText;
}

void FbxMessageTypeRegistry::Unregister(const char* name) { gMessageTypes.Erase(FbxString(name)); }

const char* FbxMessageTypeRegistry::Find(const char* name)
{
    auto* node = gMessageTypes.Find(FbxString(name));
    // Returns the stored string's buffer, which belongs to the map entry.
    return node ? node->mSecond.Buffer() : nullptr;
}

int FbxMessageTypeRegistry::GetCount() { return gMessageTypes.GetSize(); }

void FbxRegisterBindingOperatorFunctions()
{
    for (int i = 0; i < 18; ++i) {
        // A creator is made once; a failed allocation leaves the slot null, skips that operator,
        // and is retried at the next registration.
        if (!gCreators[i]) gCreators[i] = new (std::nothrow) BindingOperatorCreator(kBindingOperators[i]);
        if (gCreators[i]) gBindingOperators.Insert(FbxString(gCreators[i]->GetName()), gCreators[i]);
    }
}

void FbxUnregisterBindingOperatorFunctions()
{
    // Erases by name; the creators stay alive in gCreators for reuse.
    for (const char* name : kBindingOperators) gBindingOperators.Erase(FbxString(name));
}

int FbxGetBindingOperatorCount() { return gBindingOperators.GetSize(); }

bool FbxIsBindingOperatorRegistered(const char* name) { return gBindingOperators.Find(FbxString(name)) != nullptr; }

FbxBindingOperatorFunction* FbxCreateBindingOperatorFunction(const char* name)
{
    auto* node = gBindingOperators.Find(FbxString(name));
    // Each call makes a new function object; an unknown name gives null.
    return node && node->mSecond ? node->mSecond->CreateFunction() : nullptr;
}

// ---------------------------------------------------------------- plug-ins

bool FbxManager::LoadWith(FbxPluginLoadingStrategy* strategy)
{
    // The strategy reaches this manager through the plug-in data.
    FbxPluginData data;
    data.mManager = this;
    const FbxPluginLoadingStrategy::EStatus status = strategy->Load(data);
    // The manager keeps, and later unloads and deletes, the strategy even when all its loads
    // failed.
    mPluginStrategies.Add(strategy);
    // Only total failure returns false; partial success counts as success.
    return status != FbxPluginLoadingStrategy::eAllFailed;
}

bool FbxManager::LoadPluginFolder(const char* folder, const char* extension)
{
    // Without an extension, the platform's own for shared libraries.
    return LoadWith(new FbxPluginDirectoryStrategy(folder, extension ? extension : "so"));
}

bool FbxManager::LoadPlugin(const char* path)
{
    return LoadWith(new FbxPluginFileStrategy(path));
}

void FbxManager::UnloadPlugins()
{
    for (FbxPluginLoadingStrategy* strategy : mPluginStrategies) {
        // Each strategy unloads its plug-ins before it is deleted.
        strategy->Unload();
        delete strategy;
    }
    mPluginStrategies.Clear();
}

int FbxManager::GetLoadedPluginCount() const
{
    int count = 0;
    for (const FbxPluginLoadingStrategy* strategy : mPluginStrategies) count += strategy->GetPluginCount();
    return count;
}

bool FbxManager::EmitPluginsEvent(const FbxEventBase& event) const
{
    // Every strategy's emitter receives the event; the result is always true.
    for (FbxPluginLoadingStrategy* strategy : mPluginStrategies) strategy->GetEmitter().Emit(event);
    return true;
}

void FbxManager::GetLoadedPlugins(FbxArray<FbxPlugin*>& plugins) const
{
    // Cleared first, then filled strategy by strategy in load order.
    plugins.Clear();
    for (const FbxPluginLoadingStrategy* strategy : mPluginStrategies)
        for (int i = 0; i < strategy->GetPluginCount(); ++i) plugins.Add(strategy->GetPlugin(i));
}
