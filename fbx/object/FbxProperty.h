/*
 * Declares the property flag bits, the record passed to an owner's ConnectNotify, the FbxProperty
 * handle, and a template that gives a handle a fixed C++ value type. FbxProperty stores nothing
 * but an FbxPropertyHandle, so equality, validity and the root test all come from the handle's
 * page and id. Every typed setter sends a pointer and a value type code to Set, and the typed
 * getters pair with Get in the same way. FbxPropertyT chooses that code at compile time through
 * FbxTypeCodeOf and then calls the same untyped Set and Get.
 */
#pragma once

#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVectorTypes.h"
#include "fbx/object/FbxClassId.h"
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxPropertyHandle.h"

#include <cstdint>

class FbxObject;
class FbxPropertyPage;
class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimEvaluator;
class FbxAnimLayer;
class FbxAnimStack;

// Property flag bits. The option bits from eUIDisabled up belong to the IO
// settings tree.
struct FbxPropertyFlags
{
    // Each named flag below eAllFlags is a single bit, except the two group masks. eLockedAll is
    // 0x80|0x100|0x200|0x400 = 0x780 and eMutedAll is 0x800|0x1000|0x2000|0x4000 = 0x7800, so both
    // must change if a member bit moves.
    enum EFlags : uint32_t
    {
        eNone = 0,
        eClassDefined = 0x1,
        eAnimatable = 0x2,
        eAnimated = 0x4,
        eImported = 0x8,
        eUserDefined = 0x10,
        eHidden = 0x20,
        eNotSavable = 0x40,
        // The four lock bits are consecutive, so member n is eLockedMember0 << n; for example, n =
        // 3 gives 0x80 << 3 = 0x400, which is eLockedMember3.
        eLockedMember0 = 0x80,
        eLockedMember1 = 0x100,
        eLockedMember2 = 0x200,
        eLockedMember3 = 0x400,
        eLockedAll = 0x780,
        // The mute bits follow the same pattern as the lock bits: eMutedMember0 << n, so n = 2
        // gives 0x2000.
        eMutedMember0 = 0x800,
        eMutedMember1 = 0x1000,
        eMutedMember2 = 0x2000,
        eMutedMember3 = 0x4000,
        eMutedAll = 0x7800,
        eUIDisabled = 0x8000,
        eUIGroup = 0x10000,
        eUIBoolGroup = 0x20000,
        eUIExpanded = 0x40000,
        eUINoCaption = 0x80000,
        eUIPanel = 0x100000,
        eUILeftLabel = 0x200000,
        eUIHidden = 0x400000,
        // Equals 2^23 - 1, which covers every bit from eClassDefined (bit 0) through eUIHidden
        // (0x400000, bit 22); a new flag above bit 22 would fall outside this mask.
        eAllFlags = 0x7fffff,
    };
    // Owner notification codes.
    enum ENotify
    {
        eSetRequest = 0,
        eSet = 1,
        eGetRequest = 2,
    };
};

// What an owner's ConnectNotify receives.
struct FbxConnectEvent
{
    // Connect and disconnect use the same three stages in the same order, so subtracting 3 from a
    // disconnect kind gives the matching connect kind (eDisconnected 5 - 3 = eConnected 2).
    enum EKind
    {
        eConnectRequest = 0,
        eConnecting = 1,
        eConnected = 2,
        eDisconnectRequest = 3,
        eDisconnecting = 4,
        eDisconnected = 5,
    };
    enum EDirection
    {
        eAskedOfDestination = 0,
        eAskedOfSource = 1,
    };
    // These are stored as plain ints rather than the enum types; GetType and GetDirection return
    // them unchanged.
    int mKind;
    int mDirection;
    // Neither pointer is owned by the event. GetSrc and GetDst dereference them without a null
    // check, so both must be set before the event reaches a receiver that calls those accessors.
    const class FbxProperty* mSource;
    const class FbxProperty* mDestination;

    int GetType() const { return mKind; }
    int GetDirection() const { return mDirection; }
    const FbxProperty& GetSrc() const { return *mSource; }
    const FbxProperty& GetDst() const { return *mDestination; }
};

// Handle of one property: a page and an id, two words passed by value.
// Every read and write asks the owning object first and reports to it after.
class FbxProperty
{
public:
    FbxProperty() = default;
    FbxProperty(const FbxProperty&) = default;
    // The constructor is explicit so that a bare handle never turns into a property through an
    // implicit conversion.
    explicit FbxProperty(const FbxPropertyHandle& handle) : mHandle(handle) {}
    // A new child of `parent` (no duplicate check); invalid when the parent is.
    FbxProperty(const FbxProperty& parent, const char* name, const FbxDataType& type, const char* label = nullptr);
    FbxProperty& operator=(const FbxProperty&) = default;
    ~FbxProperty() = default;

    // Compares handles only, so two copies that name the same page and id are equal whatever their
    // values; comparing values is the job of CompareValue.
    bool operator==(const FbxProperty& other) const { return mHandle == other.mHandle; }
    bool operator!=(const FbxProperty& other) const { return mHandle != other.mHandle; }
    bool operator<(const FbxProperty& other) const;
    // Defined by swapping the operands of operator<, so any ordering change is made in operator<
    // alone.
    bool operator>(const FbxProperty& other) const { return other < *this; }

    // Needs both a non-null page and an id other than -1. A root (id 0 on a page) is therefore
    // valid, and a default-constructed property is valid only if the handle's defaults meet both
    // tests.
    bool IsValid() const { return mHandle.GetPage() && mHandle.GetId() != -1; }
    // Answers a default-constructed FbxProperty when invalid is true and a copy of this handle
    // otherwise. Callers can return a failure as an invalid property in one expression.
    FbxProperty CopyOrInvalid(bool invalid) const { return invalid ? FbxProperty() : *this; }
    const FbxPropertyHandle& GetHandle() const { return mHandle; }
    FbxPropertyPage* GetPage() const { return mHandle.GetPage(); }
    int GetId() const { return mHandle.GetId(); }
    FbxObject* GetOwnerObject() const;
    // Only id 0 counts as the root, and only when a page is present; the same id with a null page
    // is neither root nor valid.
    bool IsRoot() const { return mHandle.GetPage() && mHandle.GetId() == 0; }

    // Navigation.
    FbxProperty GetParent() const;
    FbxProperty GetChild() const;
    FbxProperty GetSibling() const;
    FbxProperty GetFirstDescendent() const;
    FbxProperty GetNextDescendent(const FbxProperty& current) const;
    FbxProperty Find(const char* name, bool caseSensitive = true) const;
    // Matches on both name and data type, while the single-argument overload matches on name
    // alone; both compare case-sensitively unless told otherwise.
    FbxProperty Find(const char* name, const FbxDataType& type, bool caseSensitive = true) const;
    FbxProperty FindHierarchical(const char* path, bool caseSensitive = true) const;
    bool IsChildOf(const FbxProperty& parent) const;
    bool IsDescendentOf(const FbxProperty& ancestor) const;

    // Names.
    FbxString GetName() const;
    const char* GetNameAsCStr() const;
    FbxString GetHierarchicalName() const;
    FbxString GetLabel(bool nameWhenEmpty = false) const;
    bool SetLabel(const FbxString& label);

    // Data type.
    FbxDataType GetPropertyDataType() const;
    int GetValueType() const;
    bool SupportsLimits() const;

    // Flags.
    uint32_t GetFlags() const;
    // Tests whether any of the given bits is set, not all of them. GetFlag(eLockedAll) is true
    // when only member 2 is locked, because 0x200 & 0x780 is nonzero.
    bool GetFlag(uint32_t bits) const { return (GetFlags() & bits) != 0; }
    bool ModifyFlag(uint32_t bits, bool value);
    int GetFlagInheritType(uint32_t bits) const;
    bool SetFlagInheritType(uint32_t bits, int type);
    bool ModifiedFlag(uint32_t bits) const;

    // User data.
    bool SetUserDataPtr(void* data);
    void* GetUserDataPtr() const;
    bool SetUserTag(int tag);
    int GetUserTag() const;

    // Values.
    bool Set(const void* value, int type, bool checkValueEquality = true);
    // The buffer must be large enough for the value type named by type; the bool result reports
    // whether the read happened.
    bool Get(void* value, int type) const;
    int GetValueInheritType() const;
    bool SetValueInheritType(int type);
    bool Modified() const;
    bool UsesDefaultValue() const;
    bool CompareValue(const FbxProperty& other) const;
    bool CopyValue(const FbxProperty& other);
    bool NotifySetRequest();
    bool NotifySet();
    bool NotifyGet() const;

    int8_t GetInt8() const;
    uint8_t GetUInt8() const;
    int16_t GetInt16() const;
    uint16_t GetUInt16() const;
    uint32_t GetUInt32() const;
    int64_t GetInt64() const;
    uint64_t GetUInt64() const;
    FbxHalfFloat GetHalfFloat() const;
    bool GetBool() const;
    int GetInt() const;
    float GetFloat() const;
    double GetDouble() const;
    FbxVector2D GetDouble2() const;
    FbxVector3D GetDouble3() const;
    // Reads into the caller's buffer (zeros when the read fails) and answers it.
    FbxVector3D& GetDouble3(FbxVector3D& buffer) const;
    FbxVector4D GetDouble4() const;
    FbxMatrix4x4 GetDouble4x4() const;
    FbxString GetString() const;
    // Empties `out`, then reads the value as a string into it; a refused
    // read leaves it empty. Answers `out`. GetStringCopy is the same.
    FbxString& GetString(FbxString& out) const;
    FbxString& GetStringCopy(FbxString& out) const { return GetString(out); }
    FbxTime GetTime() const;
    FbxBlob GetBlob() const;
    FbxDistance GetDistance() const;
    FbxDateTime GetDateTime() const;

    // Each wrapper pairs its parameter with a fixed code, and the code names differ from the
    // method names: SetInt8 uses eFbxByte, SetInt uses eFbxInteger, SetDouble uses eFbxNumber,
    // SetDouble3 uses eFbxVector and SetString uses eFbxKString. A changed parameter type needs
    // its matching code changed too.
    bool SetInt8(int8_t value) { return Set(&value, eFbxByte); }
    bool SetUInt8(uint8_t value) { return Set(&value, eFbxUByte); }
    bool SetInt16(int16_t value) { return Set(&value, eFbxShort); }
    bool SetUInt16(uint16_t value) { return Set(&value, eFbxUShort); }
    bool SetUInt32(uint32_t value) { return Set(&value, eFbxUInteger); }
    bool SetInt64(int64_t value) { return Set(&value, eFbxLongLong); }
    bool SetUInt64(uint64_t value) { return Set(&value, eFbxULongLong); }
    bool SetHalfFloat(const FbxHalfFloat& value) { return Set(&value, eFbxHalfFloat); }
    // Unlike the other setters, SetBool discards Set's result and answers *this for chaining, so a
    // caller cannot tell whether the write was refused.
    FbxProperty& SetBool(bool value)
    {
        Set(&value, eFbxBool);
        return *this;
    }
    bool SetInt(int value) { return Set(&value, eFbxInteger); }
    bool SetFloat(float value) { return Set(&value, eFbxFloat); }
    bool SetDouble(double value) { return Set(&value, eFbxNumber); }
    bool SetDouble2(const FbxVector2D& value) { return Set(&value, eFbxVector2); }
    bool SetDouble3(const FbxVector3D& value) { return Set(&value, eFbxVector); }
    bool SetDouble4(const FbxVector4D& value) { return Set(&value, eFbxVector4); }
    bool SetDouble4x4(const FbxMatrix4x4& value) { return Set(&value, eFbxMatrix); }
    bool SetString(const FbxString& value) { return Set(&value, eFbxKString); }
    bool SetTime(const FbxTime& value) { return Set(&value, eFbxTime); }
    bool SetBlob(const FbxBlob& value) { return Set(&value, eFbxBlob); }
    bool SetDistance(const FbxDistance& value) { return Set(&value, eFbxDistance); }
    bool SetDateTime(const FbxDateTime& value) { return Set(&value, eFbxDateTime); }

    // Limits (kept as doubles).
    bool HasMinLimit() const;
    bool HasMaxLimit() const;
    double GetMinLimit() const;
    double GetMaxLimit() const;
    bool SetMinLimit(double minimum);
    bool SetMaxLimit(double maximum);
    // Sets both limits in one call; the single setters change one bound and leave the other as it
    // is.
    bool SetLimits(double minimum, double maximum);

    // Enumeration texts (value type 17 only).
    int AddEnumValue(const char* text);
    void InsertEnumValue(int index, const char* text);
    void SetEnumValue(int index, const char* text);
    void RemoveEnumValue(int index);
    int GetEnumCount() const;
    const char* GetEnumValue(int index) const;

    // Creation and destruction.
    static FbxProperty CreateChild(const FbxProperty& parent, const FbxDataType& type, const char* name,
                                   const char* label = "", bool checkForDuplicate = true, bool* wasFound = nullptr);
    static FbxProperty Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label = "",
                              bool checkForDuplicate = true, bool* wasFound = nullptr);
    static FbxProperty CreateFrom(const FbxProperty& parent, const FbxProperty& reference,
                                  bool checkForDuplicate = true);
    static FbxProperty CreateFrom(FbxObject* object, const FbxProperty& reference, bool checkForDuplicate = true);
    bool Destroy();
    void DestroyRecursively();
    void DestroyChildren();

    // Class property definitions, run from ConstructProperties: create the
    // property under the owner (or find the one of that name), apply flags
    // and default only when it is new or forceSet is true, and mark it
    // ClassDefined in every case.
    static void InitDouble3(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                            const FbxVector3D& value, bool forceSet, uint32_t flags = 0);
    static void InitDouble(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                           double value, bool forceSet, uint32_t flags = 0);
    static void InitBool(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                         bool value, bool forceSet, uint32_t flags = 0);
    static void InitInt(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                        int value, bool forceSet, uint32_t flags = 0);
    static void InitEnum(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                         int value, bool forceSet, uint32_t flags = 0);
    // The default object, when not null, becomes the property's source.
    static void InitReference(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                              FbxObject* value, bool forceSet, uint32_t flags = 0);
    // The Define functions take the same argument order as the Init functions, and flags defaults
    // to 0, which is eNone.
    static void DefineString(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                             const char* value, bool forceSet, uint32_t flags = 0);
    static void DefineTime(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                           const FbxTime& value, bool forceSet, uint32_t flags = 0);
    static void DefineULongLong(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                                uint64_t value, bool forceSet, uint32_t flags = 0);

    // Replaces every source object with `object` (none for null), with the
    // owner's consent; a value of its own and a set-done notice only when
    // the new connection is made.
    FbxProperty& SetReferencedObject(FbxObject* object);

    // Connections with other properties (the argument is the other end).
    bool ConnectSrc(const FbxProperty& source, int type = 0);
    bool ConnectDst(const FbxProperty& destination, int type = 0);
    bool DisconnectSrc(const FbxProperty& source);
    bool DisconnectDst(const FbxProperty& destination);
    bool IsConnectedSrc(const FbxProperty& source) const;
    bool IsConnectedDst(const FbxProperty& destination) const;
    int GetSrcCount() const;
    int GetSrcCount(const FbxCriteria& criteria) const;
    int GetDstCount() const;
    int GetDstCount(const FbxCriteria& criteria) const;
    FbxProperty GetSrc(int index) const;
    FbxProperty GetSrc(const FbxCriteria& criteria, int index) const;
    FbxProperty GetDst(int index) const;
    FbxProperty GetDst(const FbxCriteria& criteria, int index) const;
    // The search starts at startIndex, which defaults to 0, the first connection.
    FbxProperty FindSrc(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;
    FbxProperty FindDst(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;

    // Object ends (an object is its root property).
    // defined in fbx/scene
    // Animation access; defined by the animation layer (fbx/anim), which a
    // program using them links.
    FbxAnimEvaluator* GetAnimEvaluator() const;
    // The value at the time over the current stack's layers, in the property's
    // own type, held by the evaluator's cache; null without an owner.
    const void* EvaluateValue(const FbxTime& time, bool forceEval = false) const;
    FbxAnimCurveNode* CreateCurveNode(FbxAnimLayer* layer) const;
    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false) const;
    FbxAnimCurve* GetCurve(FbxAnimLayer* layer, const char* curveNodeName, const char* channelName,
                           bool create = false) const;
    FbxAnimCurveNode* GetCurveNodeOfCurrentStack(bool create = false) const;
    FbxAnimCurveNode* GetCurveNodeOfStack(FbxAnimStack* stack, bool create = false) const;
    bool IsAnimated(FbxAnimLayer* layer = nullptr) const;

    bool ConnectSrcObject(FbxObject* object, int type = 0);
    bool ConnectDstObject(FbxObject* object, int type = 0);
    bool DisconnectSrcObject(FbxObject* object);
    bool DisconnectDstObject(FbxObject* object);
    bool IsConnectedSrcObject(const FbxObject* object) const;
    bool IsConnectedDstObject(const FbxObject* object) const;
    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    int GetSrcObjectCount(const FbxClassId& classId) const;
    FbxObject* GetSrcObject(int index = 0) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* GetSrcObject(const FbxClassId& classId, int index = 0) const;
    FbxObject* FindSrcObject(const char* name, int startIndex = 0) const;
    FbxObject* FindSrcObject(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;
    FbxObject* FindSrcObject(const FbxClassId& classId, const char* name, int startIndex = 0) const;
    int GetDstObjectCount() const;
    int GetDstObjectCount(const FbxCriteria& criteria) const;
    int GetDstObjectCount(const FbxClassId& classId) const;
    FbxObject* GetDstObject(int index = 0) const;
    FbxObject* GetDstObject(const FbxCriteria& criteria, int index = 0) const;
    FbxObject* GetDstObject(const FbxClassId& classId, int index = 0) const;
    FbxObject* FindDstObject(const char* name, int startIndex = 0) const;
    FbxObject* FindDstObject(const FbxCriteria& criteria, const char* name, int startIndex = 0) const;
    FbxObject* FindDstObject(const FbxClassId& classId, const char* name, int startIndex = 0) const;
    // T must provide a static ClassId. The pointer versions use static_cast with no runtime check,
    // so they rely on the class-id lookup answering only objects of type T.
    template <class T> int GetSrcObjectCount() const { return GetSrcObjectCount(T::ClassId); }
    template <class T> T* GetSrcObject(int index = 0) const { return static_cast<T*>(GetSrcObject(T::ClassId, index)); }
    template <class T> int GetDstObjectCount() const { return GetDstObjectCount(T::ClassId); }
    template <class T> T* GetDstObject(int index = 0) const { return static_cast<T*>(GetDstObject(T::ClassId, index)); }

    // Plain property ends (not object roots).
    bool ConnectSrcProperty(const FbxProperty& property) { return ConnectSrc(property, 0); }
    bool ConnectDstProperty(const FbxProperty& property) { return ConnectDst(property, 0); }
    bool DisconnectSrcProperty(const FbxProperty& property) { return DisconnectSrc(property); }
    bool DisconnectDstProperty(const FbxProperty& property) { return DisconnectDst(property); }
    bool IsConnectedSrcProperty(const FbxProperty& property) const { return IsConnectedSrc(property); }
    bool IsConnectedDstProperty(const FbxProperty& property) const { return IsConnectedDst(property); }
    int GetSrcPropertyCount() const;
    int GetDstPropertyCount() const;
    FbxProperty GetSrcProperty(int index = 0) const;
    FbxProperty GetDstProperty(int index = 0) const;
    FbxProperty FindSrcProperty(const char* name, int startIndex = 0) const;
    FbxProperty FindDstProperty(const char* name, int startIndex = 0) const;

    // Disconnecting all, from the last entry to the first.
    bool DisconnectAllSrc();
    bool DisconnectAllSrc(const FbxCriteria& criteria);
    bool DisconnectAllDst();
    bool DisconnectAllDst(const FbxCriteria& criteria);
    bool DisconnectAllSrcObject();
    bool DisconnectAllSrcObject(const FbxCriteria& criteria);
    bool DisconnectAllSrcObject(const FbxClassId& classId);
    bool DisconnectAllDstObject();
    bool DisconnectAllDstObject(const FbxCriteria& criteria);
    bool DisconnectAllDstObject(const FbxClassId& classId);

    void ClearConnectCache();

private:
    bool Link(const FbxProperty& source, const FbxProperty& destination, int direction, int type) const;
    bool Unlink(const FbxProperty& source, const FbxProperty& destination, int direction) const;
    bool DisconnectAll(bool sources, const FbxCriteria* criteria);

    // The only data member. Because copy, assignment and destruction are defaulted, copying an
    // FbxProperty copies the handle and never duplicates the property it names.
    FbxPropertyHandle mHandle;
};

// The value type code of a C++ value type, for the typed property template.
template <class T> struct FbxTypeCodeOf;
// The primary template has no body, so FbxPropertyT<T> with a T not listed here fails to compile
// unless Code is given explicitly, as FbxPropertyEnum does.
template <> struct FbxTypeCodeOf<int8_t> { static constexpr int value = eFbxByte; };
template <> struct FbxTypeCodeOf<uint8_t> { static constexpr int value = eFbxUByte; };
template <> struct FbxTypeCodeOf<int16_t> { static constexpr int value = eFbxShort; };
template <> struct FbxTypeCodeOf<uint16_t> { static constexpr int value = eFbxUShort; };
template <> struct FbxTypeCodeOf<uint32_t> { static constexpr int value = eFbxUInteger; };
template <> struct FbxTypeCodeOf<int64_t> { static constexpr int value = eFbxLongLong; };
template <> struct FbxTypeCodeOf<uint64_t> { static constexpr int value = eFbxULongLong; };
template <> struct FbxTypeCodeOf<FbxHalfFloat> { static constexpr int value = eFbxHalfFloat; };
template <> struct FbxTypeCodeOf<bool> { static constexpr int value = eFbxBool; };
// Plain int maps to eFbxInteger, which is why an enumerated property must name eFbxEnum itself to
// get a different code.
template <> struct FbxTypeCodeOf<int> { static constexpr int value = eFbxInteger; };
template <> struct FbxTypeCodeOf<float> { static constexpr int value = eFbxFloat; };
template <> struct FbxTypeCodeOf<double> { static constexpr int value = eFbxNumber; };
template <> struct FbxTypeCodeOf<FbxVector2D> { static constexpr int value = eFbxVector2; };
template <> struct FbxTypeCodeOf<FbxVector3D> { static constexpr int value = eFbxVector; };
template <> struct FbxTypeCodeOf<FbxVector4D> { static constexpr int value = eFbxVector4; };
template <> struct FbxTypeCodeOf<FbxMatrix4x4> { static constexpr int value = eFbxMatrix; };
// FbxString maps to eFbxKString, the same code SetString uses, so a typed string member and
// SetString write the same kind of value.
template <> struct FbxTypeCodeOf<FbxString> { static constexpr int value = eFbxKString; };
template <> struct FbxTypeCodeOf<FbxTime> { static constexpr int value = eFbxTime; };
template <> struct FbxTypeCodeOf<FbxBlob> { static constexpr int value = eFbxBlob; };
template <> struct FbxTypeCodeOf<FbxDistance> { static constexpr int value = eFbxDistance; };
template <> struct FbxTypeCodeOf<FbxDateTime> { static constexpr int value = eFbxDateTime; };

using FbxDouble2 = FbxVector2D;
using FbxDouble3 = FbxVector3D;
using FbxDouble4 = FbxVector4D;
using FbxDouble4x4 = FbxMatrix4x4;

// A property member typed by its C++ value, e.g. FbxPropertyT<FbxDouble3>
// for "Lcl Translation". Get answers the zero value when the read is
// refused or finds nothing; Set checks against the inherited value.
template <class T, int Code = FbxTypeCodeOf<T>::value>
class FbxPropertyT : public FbxProperty
{
public:
    // Exposes the chosen code, whether it was defaulted from FbxTypeCodeOf or given explicitly, so
    // code working on the type can read it.
    static constexpr int kTypeCode = Code;
    FbxPropertyT() = default;
    // This conversion is not explicit, and it does not check the property's data type against
    // Code; a mismatch only shows up when Get or Set is called with Code.
    FbxPropertyT(const FbxProperty& property) : FbxProperty(property) {}
    // Assigning an FbxProperty rebinds the handle, while assigning a T writes a value. The
    // implicit copy assignment from another FbxPropertyT<T> also rebinds rather than copying the
    // value, so p = q and p = q.Get() do different things.
    FbxPropertyT& operator=(const FbxProperty& property)
    {
        FbxProperty::operator=(property);
        return *this;
    }
    FbxPropertyT& operator=(const T& value)
    {
        // Set's result is dropped here, so assignment cannot report a refused write; call Set
        // directly when the outcome matters.
        Set(value);
        return *this;
    }

    T Get() const
    {
        // Starts from a value-initialized T, and on failure answers a fresh T{} rather than
        // whatever the untyped Get may have partly written. A refused read of a double therefore
        // gives 0.0 and a vector gives all zeros.
        T value{};
        if (!FbxProperty::Get(&value, Code)) return T{};
        return value;
    }
    // This name hides the base Set(const void*, int, bool) inside FbxPropertyT. Reaching the
    // untyped form from a typed member requires the FbxProperty:: qualifier.
    bool Set(const T& value, bool checkValueEquality = true)
    {
        return FbxProperty::Set(&value, Code, checkValueEquality);
    }
    // Every implicit conversion performs a full Get, so a value used several times in an
    // expression is read each time; store it in a local when one consistent reading is needed.
    operator T() const { return Get(); }
};

// Enumerated properties hold their index as an int of value type 17.
using FbxPropertyEnum = FbxPropertyT<int, eFbxEnum>;
