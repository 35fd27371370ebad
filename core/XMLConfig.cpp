/*
 * Loads, merges and prints the converter's configuration record from an XML settings file. Two
 * X-macro field lists give each field's name, marker class, default and print flag, and drive all
 * per-field defaulting, merging, reading and printing. A marker class decides whether a value
 * counts as set. LoadFile checks and decodes the file, then runs ReadDocument over an XmlScanner;
 * ReadRoot offers each child element to the block and list readers in turn. A second scan of the
 * same text reports a file whose root is missing or empty.
 */
#include "core/XMLConfig.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "core/ConfigText.h"
#include "core/ConfigXmlScanner.h"
#include "core/Console.h"
#include "core/FileBuffer.h"
#include "core/TextConvert.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace VELDRUN {
namespace {

// Marker classes: when a value counts as set (and so is copied by a merge).
struct ClassZ {
  // The Z marker treats 0.0 as unset, so a file value of 0.0 is never copied by a merge;
  // vertexScaleByHeight, whose default is also 0.0, simply stays 0.0.
  static bool IsSet(double v) { return v != 0.0; }
};
struct ClassI {
  static bool IsSet(int32_t v) { return v != -1; }
};
struct ClassD {
  // Every negative D value is unset, including defaults such as -1.0 for
  // rigidBodyLinearDampingLimit. After ApplyDefaults that field is still unset, so a merge never
  // copies a negative source value: a file's -5.0 stays behind and -1.0 remains.
  static bool IsSet(double v) { return v >= 0.0; }
};
struct ClassS {
  static bool IsSet(const WideString& v) { return !v.empty(); }
};
struct ClassP {
  // A P field is unset at 0 or below, so framePerSecond read as 0 falls back to the default 60.
  static bool IsSet(int32_t v) { return v > 0; }
};
struct ClassG {
  // A G field is set only at 9999.0 or below; the header's initial 10000.0 is therefore unset and
  // takes the default 10.0.
  static bool IsSet(double v) { return v <= 9999.0; }
};
// A D value without a key in the file.
struct ClassH : ClassD {};

// Only ClassH says "no key": its fields are never matched by the double ReadField, yet they still
// get defaults, merge and print.
template <typename C> constexpr bool kHasKey = true;
template <> constexpr bool kHasKey<ClassH> = false;

// Field lists in record order: X(field, class, default, printed).
#define VELDRUN_GLOBAL_SETTINGS(X)                   \
  X(vertexScale, ClassZ, 8.0, true)                  \
  X(vertexScaleByHeight, ClassZ, 0.0, true)          \
  X(importScale, ClassZ, 0.01, true)                 \
  X(keepIKTargetBoneFlag, ClassI, 0, true)           \
  X(enableIKInnerLockFlag, ClassI, 1, true)          \
  X(enableIKInnerLockKneeFlag, ClassI, 1, true)      \
  X(innerLockKneeClamp, ClassD, 0.0625, true)        \
  X(innerLockKneeRatioU, ClassD, 0.1, true)          \
  X(innerLockKneeRatioL, ClassD, 0.4, true)          \
  X(innerLockKneeScale, ClassD, 8.0, true)           \
  X(enableIKMuscleFlag, ClassI, 1, true)             \
  X(enableIKMuscleHipFlag, ClassI, 1, true)          \
  X(enableIKMuscleFootFlag, ClassI, 1, true)         \
  X(muscleHipUpperXAngle, ClassH, 176.0, true)       \
  X(muscleHipLowerXAngle, ClassH, 86.0, true)        \
  X(muscleHipInnerYAngle, ClassH, 45.0, true)        \
  X(muscleHipOuterYAngle, ClassH, 90.0, true)        \
  X(muscleHipInnerZAngle, ClassH, 30.0, true)        \
  X(muscleHipOuterZAngle, ClassH, 90.0, true)        \
  X(muscleFootUpperXAngle, ClassD, 70.0, true)       \
  X(muscleFootLowerXAngle, ClassD, 90.0, true)       \
  X(muscleFootInnerYAngle, ClassD, 25.0, true)       \
  X(muscleFootOuterYAngle, ClassD, 25.0, true)       \
  X(muscleFootInnerZAngle, ClassD, 12.5, true)       \
  X(muscleFootOuterZAngle, ClassD, 0.0, true)        \
  X(createSkeletonFlag, ClassI, 1, true)             \
  X(parseHierarchyFlag, ClassI, 0, true)             \
  X(debugAnimBeginFrame, ClassI, 0, true)            \
  X(debugAnimEndFrame, ClassI, 0, true)              \
  X(renameFlag, ClassI, 1, true)                     \
  X(prefixBoneNoNameFlag, ClassI, 1, true)           \
  X(prefixNullBoneNameFlag, ClassI, 1, true)         \
  X(prefixRenameFlag, ClassI, 1, true)               \
  X(addMotionNameExtFlag, ClassI, 1, true)           \
  X(nullBoneFlag, ClassI, 1, true)                   \
  X(nullBoneAnimationFlag, ClassI, 1, true)          \
  X(centerBoneFlag, ClassI, 1, true)                 \
  X(masterBoneFlag, ClassI, 0, true)                 \
  X(grooveBoneFlag, ClassI, 0, true)                 \
  X(dummyCharBoneFlag, ClassI, 0, true)              \
  X(bone4MecanimFlag, ClassI, 1, true)               \
  X(bodyBone4Mecanim, ClassI, 1, true)               \
  X(armBone4Mecanim, ClassI, 1, true)                \
  X(handBone4Mecanim, ClassI, 1, true)               \
  X(handBone4MecanimModThumb0, ClassI, 1, true)      \
  X(legBone4Mecanim, ClassI, 1, true)                \
  X(headBone4Mecanim, ClassI, 1, true)               \
  X(blendShapesFlag, ClassI, 1, true)                \
  X(splitMeshFlag, ClassI, 1, true)                  \
  X(splitMeshVertexMorphFlag, ClassI, 1, true)       \
  X(splitMeshVertexMorphExtraFlag, ClassI, 1, true)  \
  X(splitMeshVertexMorphCombineFlag, ClassI, 1, true) \
  X(splitMeshXDEFFlag, ClassI, 0, true)              \
  X(splitMeshXDEFExtraFlag, ClassI, 0, true)         \
  X(splitMeshXDEFExtraAlphaFlag, ClassI, 0, true)    \
  X(supportVMDIKDisabled, ClassI, 1, true)           \
  X(supportVMDPhysicsDisabled, ClassI, 1, true)      \
  X(animNullAnimationFlag, ClassI, 1, true)          \
  X(animRootTransformFlag, ClassI, 1, true)          \
  X(animAwakeWaitingTime, ClassI, 3, true)           \
  X(morphOppaiFlag, ClassI, 0, true)                 \
  X(morphOppaiTanimaMethod, ClassI, 0, true)         \
  X(morphOppaiPower, ClassD, 0.5, true)              \
  X(morphOppaiCenter, ClassD, 0.6, true)             \
  X(morphOppaiRaidus, ClassD, 1.0, true)             \
  X(morphOppaiBoneName1, ClassS, u"\u4E0A\u534A\u8EAB", true) \
  X(morphOppaiBoneName2, ClassS, u"\u9996", true)    \
  X(animKeyTranslationEpsilon1, ClassD, 0.002, true) \
  X(animKeyTranslationEpsilon2, ClassD, 0.003, true) \
  X(animKeyRotationEpsilon1, ClassD, 0.02, true)     \
  X(animKeyRotationEpsilon2, ClassD, 0.03, true)

#define VELDRUN_BULLET_PHYSICS(X)                                  \
  X(enabled, ClassI, 1, true)                                      \
  X(framePerSecond, ClassP, 60, true)                              \
  X(gravityScale, ClassG, 10.0, true)                              \
  X(worldSolverInfoNumIterations, ClassI, 0, true)                 \
  X(worldSolverInfoSplitImpulse, ClassI, 1, true)                  \
  X(worldAddFloorPlane, ClassI, 1, true)                           \
  X(rigidBodyIsForceBoneAlignment, ClassI, 1, true)                \
  X(rigidBodyIsAdditionalDamping, ClassI, 1, true)                 \
  X(rigidBodyIsEnableSleeping, ClassI, 1, true)                    \
  X(rigidBodyIsUseCcd, ClassI, 1, true)                            \
  X(rigidBodyCcdMotionThreshold, ClassD, 1.0, false)               \
  X(rigidBodyShapeScale, ClassD, 1.0, false)                       \
  X(rigidBodyMassRate, ClassD, 1.0, true)                          \
  X(rigidBodyLinearDampingRate, ClassD, 1.0, true)                 \
  X(rigidBodyAngularDampingRate, ClassD, 1.0, true)                \
  X(rigidBodyRestitutionRate, ClassD, 1.0, true)                   \
  X(rigidBodyFrictionRate, ClassD, 1.0, true)                      \
  X(rigidBodyAntiJitterRate, ClassD, 1.0, true)                    \
  X(rigidBodyAntiJitterRateOnKinematic, ClassD, 1.0, true)         \
  X(rigidBodyPreBoneAlignmentLimitLength, ClassD, 0.01, true)      \
  X(rigidBodyPreBoneAlignmentLossRate, ClassD, 0.01, true)         \
  X(rigidBodyPostBoneAlignmentLimitLength, ClassD, 0.01, true)     \
  X(rigidBodyPostBoneAlignmentLossRate, ClassD, 0.01, true)        \
  X(rigidBodyLinearDampingLossRate, ClassD, 0.0, true)             \
  X(rigidBodyLinearDampingLimit, ClassD, -1.0, true)               \
  X(rigidBodyAngularDampingLossRate, ClassD, 0.0, true)            \
  X(rigidBodyAngularDampingLimit, ClassD, -1.0, true)              \
  X(rigidBodyLinearVelocityLimit, ClassD, 10.0, true)              \
  X(rigidBodyAngularVelocityLimit, ClassD, -1.0, true)             \
  X(rigidBodyIsUseForceAngularVelocityLimit, ClassI, 1, true)      \
  X(rigidBodyIsUseForceAngularAccelerationLimit, ClassI, 1, true)  \
  X(rigidBodyForceAngularVelocityLimit, ClassD, 600.0, true)       \
  X(rigidBodyIsAdditionalCollider, ClassI, 1, true)                \
  X(rigidBodyAdditionalColliderBias, ClassD, 0.99, true)           \
  X(rigidBodyIsForceTranslate, ClassI, 1, true)                    \
  X(jointRootAdditionalLimitAngle, ClassD, 135.0, true)

// Writes the default, converted to the field's type (a UTF-16 literal becomes a WideString), only
// when the field is unset.
template <typename C, typename T, typename V>
void DefaultField(T& field, const V& value) {
  if (!C::IsSet(field)) field = T(value);
}

// Copies the source only when it is set, so an unset source field never overwrites a value already
// present.
template <typename C, typename T>
void MergeField(T& field, const T& source) {
  if (C::IsSet(source)) field = source;
}

// Typed read of one key; `done` records that the key element was consumed.
template <typename C>
void ReadField(XmlScanner& s, const char* key, double& field, bool& matched, bool& done) {
  if (matched || !kHasKey<C> || !s.name.EqualsCString(key)) return;
  matched = true;
  done = s.ReadDouble(key, field);
}
template <typename C>
void ReadField(XmlScanner& s, const char* key, int32_t& field, bool& matched, bool& done) {
  // The int and string overloads skip the kHasKey test; every H field is a double.
  if (matched || !s.name.EqualsCString(key)) return;
  matched = true;
  done = s.ReadInt(key, field);
}
template <typename C>
void ReadField(XmlScanner& s, const char* key, WideString& field, bool& matched, bool& done) {
  if (matched || !s.name.EqualsCString(key)) return;
  matched = true;
  done = s.ReadWideString(key, field);
}

// The overload is chosen by the field's type; doubles are formatted by FormatConfigDouble, ints by
// IntToString.
void PrintField(const char* format, const char* name, double value) {
  ConsolePrint(format, name, FormatConfigDouble(value).c_str());
}
void PrintField(const char* format, const char* name, int32_t value) {
  ConsolePrint(format, name, IntToString(value).c_str());
}
// The format argument is ignored; the fixed 32-column width matches the global block's format.
void PrintField(const char*, const char* name, const WideString& value) {
  // Only the global block holds strings.
  WideString wideName = Utf8ToWide(name, static_cast<int64_t>(std::char_traits<char>::length(name)));
  ConsolePrintW(u"    %-32s%s", wideName.c_str(), value.c_str());
}

// Returns false without consuming anything when the scanner is not on the named start tag, so
// callers can try several readers on one element. Children that readChild does not consume are
// skipped whole. True comes at the block's end tag; false means the document ran out first.
template <typename Block>
bool ReadBlock(XmlScanner& s, const char* element, Block& block, void (*readChild)(XmlScanner&, Block&, bool&)) {
  if (s.kind != XmlScanner::kElementStart || !s.name.EqualsCString(element)) return false;
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      bool done = false;
      readChild(s, block, done);
      if (!done) s.SkipElement();
    } else if (s.kind == XmlScanner::kElementEnd) {
      return true;
    }
  }
  return false;
}

// The expansion calls ReadField once per field in record order, so the child's name is compared
// against the keys until one claims it.
void ReadGlobalChild(XmlScanner& s, GlobalSettingsBlock& b, bool& done) {
  bool matched = false;
#define X(field, cls, def, printed) ReadField<cls>(s, #field, b.field, matched, done);
  VELDRUN_GLOBAL_SETTINGS(X)
#undef X
}

void ReadBulletChild(XmlScanner& s, BulletPhysicsSettings& b, bool& done) {
  bool matched = false;
#define X(field, cls, def, printed) ReadField<cls>(s, #field, b.field, matched, done);
  VELDRUN_BULLET_PHYSICS(X)
#undef X
}

// Reads a list element whose children named `entryName` become entries.
template <typename Entry>
bool ReadList(XmlScanner& s, const char* element, const char* entryName, AlignedArray<Entry>& list,
              const Entry& blank) {
  // Same contract as ReadBlock: false with nothing consumed on another element, true at the list's
  // end tag, false when the document ends inside it.
  if (s.kind != XmlScanner::kElementStart || !s.name.EqualsCString(element)) return false;
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      if (s.name.EqualsCString(entryName)) {
        // Each entry starts as a copy of `blank`, so a field the file leaves out keeps its blank
        // value, such as recursively at -1.
        Entry entry(blank);
        bool complete = entry.Read(s);
        // An entry cut off by the end of the document is still kept, but reading stops and the
        // list reports false.
        list.PushBack(entry);
        if (!complete) return false;
      } else {
        // Children with any other name are skipped whole, not read as entries.
        s.SkipElement();
      }
    } else if (s.kind == XmlScanner::kElementEnd) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- GlobalSettingsBlock ---------------------------------------------------

void GlobalSettingsBlock::ApplyDefaults() {
// Expands to one DefaultField per field; a field whose default equals its unset marker stays unset
// afterwards.
#define X(field, cls, def, printed) DefaultField<cls>(field, def);
  VELDRUN_GLOBAL_SETTINGS(X)
#undef X
}

void GlobalSettingsBlock::Merge(const GlobalSettingsBlock& source) {
  // Defaults go in first, so the result holds this record's values, then defaults, and finally any
  // values the source sets.
  ApplyDefaults();
#define X(field, cls, def, printed) MergeField<cls>(field, source.field);
  VELDRUN_GLOBAL_SETTINGS(X)
#undef X
}

void GlobalSettingsBlock::CopyFrom(const GlobalSettingsBlock& source) {
  // Plain assignment copies every member; the guard skips self-assignment.
  if (this != &source) *this = source;
}

bool GlobalSettingsBlock::Read(XmlScanner& scanner) {
  // The five block and list readers share this false-on-foreign-element contract, which ReadRoot's
  // chain relies on.
  return ReadBlock(scanner, "globalSettings", *this, &ReadGlobalChild);
}

// ---- BulletPhysicsSettings ---------------------------------------------------

void BulletPhysicsSettings::ApplyDefaults() {
#define X(field, cls, def, printed) DefaultField<cls>(field, def);
  VELDRUN_BULLET_PHYSICS(X)
#undef X
}

void BulletPhysicsSettings::Merge(const BulletPhysicsSettings& source) {
  ApplyDefaults();
#define X(field, cls, def, printed) MergeField<cls>(field, source.field);
  VELDRUN_BULLET_PHYSICS(X)
#undef X
}

void BulletPhysicsSettings::CopyFrom(const BulletPhysicsSettings& source) {
  if (this != &source) *this = source;
}

bool BulletPhysicsSettings::Read(XmlScanner& scanner) {
  return ReadBlock(scanner, "bulletPhysics", *this, &ReadBulletChild);
}

// ---- list entries ------------------------------------------------------------

bool Rename::Read(XmlScanner& s) {
  // Called with the scanner on the entry's start tag. "from" is read as a wide string and "to" as
  // a narrow one; any other child is skipped. Returns true at the entry's end tag.
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      bool done = false;
      if (s.name.EqualsCString("from")) done = s.ReadWideString("from", from);
      else if (s.name.EqualsCString("to")) done = s.ReadNarrowString("to", to);
      if (!done) s.SkipElement();
    } else if (s.kind == XmlScanner::kElementEnd) {
      return true;
    }
  }
  return false;
}

// Works the same way as Rename::Read; a missing "recursively" leaves the -1 taken from the blank.
bool FreezeEntry::Read(XmlScanner& s) {
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      bool done = false;
      if (s.name.EqualsCString("boneName")) done = s.ReadWideString("boneName", boneName);
      else if (s.name.EqualsCString("recursively")) done = s.ReadInt("recursively", recursively);
      if (!done) s.SkipElement();
    } else if (s.kind == XmlScanner::kElementEnd) {
      return true;
    }
  }
  return false;
}

// ---- XMLConfig -----------------------------------------------------------------

namespace {

// Why a scanned document gives the reader nothing, as ReadDocument walks
// its top level: no element at all, none named VELDRUNConfig (the first
// named), or only empty ones (<VELDRUNConfig/>, or the pair with nothing
// between); empty when one with content is there.
std::string UnusedDocumentFault(const NarrowString& text) {
  // A scanner of its own walks the text again, apart from the one ReadDocument consumed.
  XmlScanner s;
  s.Open(StringSlice::FromString(text));
  std::string first;
  bool any = false;
  bool emptyRoot = false;
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      if (s.name.EqualsCString("VELDRUNConfig")) {
        // Its first token decides: its own end (or the document's) when it
        // holds nothing.
        const bool more = s.Next();
        // Any token other than an end tag right after the root's start means content, so there is
        // no fault.
        if (more && s.kind != XmlScanner::kElementEnd) return "";
        emptyRoot = true;
        any = true;
        // The document ended right after the root's start tag, which counts as an empty root.
        if (!more) break;
        // The walk goes on because ReadDocument reads every top-level root, and a later one with
        // content clears the fault.
        continue;
      }
      // A <?...?> declaration (one behind a byte-order mark is scanned as
      // a tag) is no element.
      const bool declaration = s.tagEnd >= 0 && s.buffer.data[s.tagEnd] == '?';
      if (!any && !declaration) {
        // "<Other/>" is scanned with its slash in the name.
        std::string_view name = s.name.view().substr(0, 40);
        if (!name.empty() && name.back() == '/') name.remove_suffix(1);
        first = std::string(name);
      }
      // Only real elements count; a file holding just a declaration reports that it has no
      // element.
      any = any || !declaration;
      s.SkipElement();
    } else if (s.kind == XmlScanner::kElementEnd) {
      // A stray top-level end tag ends the walk, as it does in ReadDocument.
      break;
    }
  }
  if (!any) return "it holds no XML element";
  // The root's own name in `first` can only have come with its slash.
  if (emptyRoot || first == "VELDRUNConfig") return "its root element <VELDRUNConfig/> is empty";
  return "its root element is <" + first + ">, not <VELDRUNConfig>";
}

}  // namespace

XMLConfig::~XMLConfig() {
  // Each list array is released explicitly.
  renameList.Release();
  freezeRigidBodyList.Release();
  freezeMotionList.Release();
}

// Only eLoaded counts as success; eNotRead and eRefused both give false.
bool XMLConfig::Load(const WideString& path) { return LoadFile(path) == ConfigLoadResult::eLoaded; }

ConfigLoadResult XMLConfig::LoadFile(const WideString& path) {
  // Only regular files: opening a FIFO would block the run.
  if (!Platform::IsRegularFile(path.str())) return ConfigLoadResult::eNotRead;
  struct stat st;
  // If stat fails, the size check is skipped and reading goes on. With the limit at 16 << 20 =
  // 16,777,216 bytes, a file of 16,777,217 bytes is refused.
  if (Platform::StatNative(Platform::NativePath(path.str()), st) &&
      static_cast<uint64_t>(st.st_size) > kConfigFileBytesLimit) {
    ConsolePrintW(u"Can't read config file %s: it is %llu bytes, past the %llu a settings file may hold.",
                  path.c_str(), static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(kConfigFileBytesLimit));
    return ConfigLoadResult::eRefused;
  }
  FileHandle file;
  if (!file.Open(path, "rb")) return ConfigLoadResult::eNotRead;
  ConfigText decoded;
  {
    FileBuffer bytes;
    if (!bytes.ReadAll(file)) return ConfigLoadResult::eNotRead;
    decoded = DecodeConfigText(bytes.Data(), bytes.Size());
  }
  file.Close();
  // A readable file can still carry a decoder note, printed as an information line before parsing.
  if (decoded.readable && !decoded.note.empty()) {
    const WideString note = Utf8ToWide(decoded.note.data(), static_cast<int64_t>(decoded.note.size()));
    ConsolePrintW(u"Config file %s %s.", path.c_str(), note.c_str());
  }
  // Undecodable text is refused with one console line, and the record is not touched.
  if (!decoded.readable) {
    const WideString fault = Utf8ToWide(decoded.fault.data(), static_cast<int64_t>(decoded.fault.size()));
    ConsolePrintW(u"Can't read config file %s: %s.", path.c_str(), fault.c_str());
    return ConfigLoadResult::eRefused;
  }
  NarrowString text;
  text.AssignChars(decoded.utf8.data(), static_cast<int64_t>(decoded.utf8.size()));
  if (text.size() != decoded.utf8.size()) return ConfigLoadResult::eNotRead;  // no memory for the copy
  // fileName changes only here, after every refusal and failure check has passed, so a failed load
  // leaves the whole record as it was.
  fileName = path;
  XmlScanner scanner;
  scanner.Open(StringSlice::FromString(text));
  // ReadDocument always returns true, so its result carries no information.
  ReadDocument(scanner);
  const std::string unused = UnusedDocumentFault(text);
  if (!unused.empty()) {
    const WideString fault = Utf8ToWide(unused.data(), static_cast<int64_t>(unused.size()));
    ConsolePrintW(u"Config file %s sets nothing: %s.", path.c_str(), fault.c_str());
  }
  // eLoaded is returned even when the rescan found nothing set.
  return ConfigLoadResult::eLoaded;
}

// Reads every top-level VELDRUNConfig element and skips all others.
bool XMLConfig::ReadDocument(XmlScanner& scanner) {
  while (scanner.Next()) {
    if (scanner.kind == XmlScanner::kElementStart) {
      if (!scanner.name.EqualsCString("VELDRUNConfig")) scanner.SkipElement();
      else ReadRoot(scanner);
    } else if (scanner.kind == XmlScanner::kElementEnd) {
      break;
    }
  }
  return true;
}

bool XMLConfig::ReadRoot(XmlScanner& s) {
  // Each child is offered to the five readers in order; a reader that does not own the name
  // consumes nothing, so the first owner reads it. Children owned by none are skipped. A repeated
  // block is read again over the same fields.
  if (s.kind != XmlScanner::kElementStart || !s.name.EqualsCString("VELDRUNConfig")) return false;
  while (s.Next()) {
    if (s.kind == XmlScanner::kElementStart) {
      if (globalSettings.Read(s) || bulletPhysics.Read(s) || ReadRenameList(s) || ReadFreezeRigidBodyList(s) ||
          ReadFreezeMotionList(s)) {
        continue;
      }
      // A reader that owned the element but met the end of the document
      // leaves nothing to skip; SkipElement then just reports the end.
      s.SkipElement();
    } else if (s.kind == XmlScanner::kElementEnd) {
      return true;
    }
  }
  return false;
}

bool XMLConfig::ReadRenameList(XmlScanner& s) {
  // Entries are the "Rename" children; other children of the list are skipped.
  return ReadList(s, "renameList", "Rename", renameList, Rename());
}

bool XMLConfig::ReadFreezeRigidBodyList(XmlScanner& s) {
  return ReadList(s, "freezeRigidBodyList", "FreezeRigidBody", freezeRigidBodyList, FreezeEntry());
}

bool XMLConfig::ReadFreezeMotionList(XmlScanner& s) {
  return ReadList(s, "freezeMotionList", "FreezeMotion", freezeMotionList, FreezeEntry());
}

void XMLConfig::Merge(const XMLConfig& source) {
  globalSettings.Merge(source.globalSettings);
  bulletPhysics.Merge(source.bulletPhysics);
  // List entries are appended, not deduplicated, so the same bone named in two files appears
  // twice, this record's entry first.
  renameList.Append(source.renameList);
  freezeRigidBodyList.Append(source.freezeRigidBodyList);
  freezeMotionList.Append(source.freezeMotionList);
}

void XMLConfig::Print() const {
  ConsolePrint("<VELDRUNConfig>");
  ConsolePrintW(u"    fileName %s", fileName.c_str());

  ConsolePrint("<globalSettings>");
// Fields flagged as not printed (the two bullet CCD and shape values) are left out; the bullet
// block uses a wider 44-column name field.
#define X(field, cls, def, printed) \
  if (printed) PrintField("    %-32s%s", #field, globalSettings.field);
  VELDRUN_GLOBAL_SETTINGS(X)
#undef X
  ConsolePrint("</globalSettings>");

  ConsolePrint("<bulletPhysics>");
#define X(field, cls, def, printed) \
  if (printed) PrintField("    %-44s%s", #field, bulletPhysics.field);
  VELDRUN_BULLET_PHYSICS(X)
#undef X
  ConsolePrint("</bulletPhysics>");

  if (!renameList.empty()) {
    ConsolePrint("<renameList>");
    for (const Rename& r : renameList) {
      // `to` holds UTF-8 bytes and is widened only for the console.
      WideString to = Utf8ToWideString(r.to);
      ConsolePrintW(u"    Rename %s %s", r.from.c_str(), to.c_str());
    }
    ConsolePrint("</renameList>");
  }
  struct ListNames {
    const AlignedArray<FreezeEntry>* list;
    const char* open;
    const char* entryOpen;
    const char* entryClose;
    const char* close;
  };
  // Both freeze lists print through this one table. An empty list prints nothing, not even its
  // tags.
  const ListNames lists[] = {
      {&freezeRigidBodyList, "<freezeRigidBodyList>", "<FreezeRigidBody>", "</FreezeRigidBody>",
       "</freezeRigidBodyList>"},
      {&freezeMotionList, "<freezeMotionList>", "<FreezeMotion>", "</FreezeMotion>", "</freezeMotionList>"},
  };
  for (const ListNames& l : lists) {
    if (l.list->empty()) continue;
    ConsolePrint("%s", l.open);
    for (const FreezeEntry& e : *l.list) {
      ConsolePrint("%s", l.entryOpen);
      ConsolePrintW(u"    boneName               %s", e.boneName.c_str());
      // A recursively value of -1 means the file gave none.
      ConsolePrint("    recursively            %d", e.recursively);
      ConsolePrint("%s", l.entryClose);
    }
    ConsolePrint("%s", l.close);
  }
  ConsolePrint("</VELDRUNConfig>");
}

}  // namespace VELDRUN
