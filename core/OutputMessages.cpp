// The run's lines for outputs it could not write.
#include "core/OutputMessages.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "core/WideString.h"
#include "platform/OutputSet.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

// A path as the console shows a path.
WideString Shown(const std::string& path) { return WideString(Platform::PathToUtf16(path.data(), path.size())); }

// The system's text for an errno; a failure that set none is an I/O error.
WideString Reason(int cause) { return Utf8ToWideString(NarrowString(std::strerror(cause != 0 ? cause : EIO))); }

}  // namespace

void PrintCantWrite(const std::string& path, int cause) {
  ConsolePrintW(u"[Error] Can't write %s: %s", Shown(path).c_str(), Reason(cause).c_str());
}

void PrintOutputFolderRefused(const std::string& folder, int cause) {
  ConsolePrintW(u"[Error] Can't write in the output folder %s: %s", Shown(folder).c_str(), Reason(cause).c_str());
}

void PrintOutputNotWritten(const Platform::OutputSet& outputs, const std::string& target, int cause) {
  int folderCause = 0;
  if (!target.empty() && !outputs.CanStillCreateFor(target, &folderCause))
    PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(target), folderCause);
  else
    PrintCantWrite(target, cause);
}

}  // namespace VELDRUN
