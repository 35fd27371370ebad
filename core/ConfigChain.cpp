#include "core/ConfigChain.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/ConfigXmlScanner.h"
#include "core/Console.h"
#include "core/FileBuffer.h"
#include "core/Paths.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

const char16_t kDefaultConfigName[] = u"veldrun.xml";

// Nothing is at the path: no entry of that name (or a folder on the way
// that is a file). Any other failure (a loop of symbolic links, a folder
// that may not be searched) has something there that could not be read.
bool NothingThere(int cause) { return cause == ENOENT || cause == ENOTDIR; }

// The system's text of a cause, as the output lines give it.
std::u16string CauseText(int cause) {
  const char* text = std::strerror(cause);
  return Platform::Utf8ToUtf16(text ? text : "unknown cause");
}

// Why a settings file that was asked for was not read, as the end of its
// "Can't open" line; empty when nothing more is known.
std::u16string NotReadReason(const WideString& path) {
  if (path.empty()) return u"\"\": -conf names no file";
  uint64_t size = 0;
  int cause = 0;
  switch (Platform::KindOfPath(path.str(), &size, &cause)) {
    case Platform::PathKind::kNone: return NothingThere(cause) ? u": there is no such file" : u": " + CauseText(cause);
    case Platform::PathKind::kFolder: return u": it is a folder";
    case Platform::PathKind::kOther: return u": it is not a regular file";
    case Platform::PathKind::kRegular: return size == 0 ? u": it is empty" : u"";
  }
  return u"";
}

}  // namespace

AlignedArray<WideString> LoadConfigChain(const WideString& exeArgument, const WideString& modelPath,
                                         const WideString* addConfigPath, XMLConfig& config) {
  AlignedArray<WideString> read;
  auto load = [&read](XMLConfig& into, const WideString& path) {
    const ConfigLoadResult result = into.LoadFile(path);
    if (result != ConfigLoadResult::eNotRead) read.PushBack(path);
    return result;
  };
  WideString firstPath = PathRemoveExtension(exeArgument) + u".xml";
  if (load(config, firstPath) != ConfigLoadResult::eLoaded) {
    WideString besideExe = PathJoin(GetModuleDirectory(), WideString(kDefaultConfigName));
    if (besideExe.empty() || load(config, besideExe) != ConfigLoadResult::eLoaded) {
      // A refused file has had its line already.
      if (load(config, WideString(kDefaultConfigName)) == ConfigLoadResult::eNotRead) {
        ConsolePrintW(u"[Error] Can't open default config file. %s", kDefaultConfigName);
      }
    }
  }

  if (addConfigPath != nullptr && addConfigPath->empty()) {
    ConsolePrintW(u"Can't open adding config file. %s", NotReadReason(*addConfigPath).c_str());
  } else if (addConfigPath != nullptr) {
    XMLConfig added;
    const ConfigLoadResult result = load(added, *addConfigPath);
    if (result == ConfigLoadResult::eLoaded) config.Merge(added);
    else if (result == ConfigLoadResult::eNotRead)
      ConsolePrintW(u"Can't open adding config file. %s%s", addConfigPath->c_str(),
                    NotReadReason(*addConfigPath).c_str());
  }

  WideString modelConfigPath = PathRemoveExtension(modelPath) + u".veldrun.xml";
  if (addConfigPath != nullptr && modelConfigPath == *addConfigPath) return read;  // already merged as the "-conf" file
  {
    // A folder of that name counts as a file that does not open. A FIFO or
    // a device is never opened (a FIFO would block the run), but, being
    // there, it is named; so is a name that cannot be looked up for another
    // cause than its absence (a loop of symbolic links).
    int cause = 0;
    const Platform::PathKind kind = Platform::KindOfPath(modelConfigPath.str(), nullptr, &cause);
    if (kind == Platform::PathKind::kOther || (kind == Platform::PathKind::kNone && !NothingThere(cause))) {
      ConsolePrintW(u"Can't open model config file. %s%s", modelConfigPath.c_str(),
                    NotReadReason(modelConfigPath).c_str());
      return read;
    }
    FileHandle probe;
    if (kind != Platform::PathKind::kRegular || !probe.Open(modelConfigPath, "rb")) return read;
  }
  XMLConfig modelConfig;
  const ConfigLoadResult result = load(modelConfig, modelConfigPath);
  if (result == ConfigLoadResult::eLoaded) config.Merge(modelConfig);
  else if (result == ConfigLoadResult::eNotRead)
    ConsolePrintW(u"Can't open model config file. %s%s", modelConfigPath.c_str(),
                  NotReadReason(modelConfigPath).c_str());
  return read;
}

void ApplyDefaultsAndForcedFlags(XMLConfig& config) {
  GlobalSettingsBlock& g = config.globalSettings;
  g.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  if (g.enableIKInnerLockFlag == 0) g.enableIKInnerLockKneeFlag = 0;
  if (g.enableIKMuscleFlag == 0) {
    g.enableIKMuscleHipFlag = 0;
    g.enableIKMuscleFootFlag = 0;
  }
  if (g.bone4MecanimFlag == 0) {
    g.bodyBone4Mecanim = 0;
    g.armBone4Mecanim = 0;
    g.handBone4Mecanim = 0;
    g.handBone4MecanimModThumb0 = 0;
    g.legBone4Mecanim = 0;
    g.headBone4Mecanim = 0;
  }
}

void SetFileAndOutputNames(XMLConfig& config, const WideString& modelPath, const WideString& outputArgument) {
  config.fileName = modelPath;
  if (!outputArgument.empty()) config.outputPath = outputArgument;
  else config.outputPath = PathRemoveExtension(modelPath) + u".fbx";
}

double ComputeVertexScale(const GlobalSettingsBlock& settings, float modelHeight) {
  if (settings.vertexScaleByHeight == 0.0) return settings.vertexScale;
  double height = static_cast<double>(modelHeight);
  // Also catches a NaN height from a broken model.
  if (!(height > 2.220446049250313e-16)) height = 1.0;
  double scale = settings.vertexScaleByHeight / height;
  if (settings.importScale > 0.0) scale = scale / (settings.importScale * 100.0);
  return scale;
}

void ApplyVertexScaleForHeight(XMLConfig& config, float modelHeight) {
  GlobalSettingsBlock& g = config.globalSettings;
  g.vertexScale = ComputeVertexScale(g, modelHeight);
  if (g.importScale > 0.0) {
    g.animKeyTranslationEpsilon1 /= g.importScale;
    g.animKeyTranslationEpsilon2 /= g.importScale;
  }
}

void PrintEffectiveConfig(const XMLConfig& config) {
  ConsolePrint("*** XMLConfig");
  config.Print();
}

void PrintConfigSummary(const XMLConfig& config) {
  const GlobalSettingsBlock& g = config.globalSettings;
  ConsolePrint("-------- XMLConfig --------------");
  ConsolePrint("VertexScale        %s", FormatConfigDouble(g.vertexScale).c_str());
  ConsolePrint("FramePerSecond     %d", config.bulletPhysics.framePerSecond);
  ConsolePrint("GravityScale       %s", FormatConfigDouble(config.bulletPhysics.gravityScale).c_str());
  ConsolePrint("BodyBone4Mecanim   %d", g.bodyBone4Mecanim);
  ConsolePrint("LegBone4Mecanim    %d", g.legBone4Mecanim);
  ConsolePrint("ArmBone4Mecanim    %d", g.armBone4Mecanim);
  ConsolePrint("HandBone4Mecanim   %d", g.handBone4Mecanim);
  ConsolePrint("---------------------------------");
}

}  // namespace VELDRUN
