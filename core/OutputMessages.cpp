// The run's lines for outputs it could not write.
#include "core/OutputMessages.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "core/WideString.h"
#include "platform/TextCodec.h"

namespace VELDRUN {

void PrintCantWrite(const std::string& path, int cause) {
  ConsolePrintW(u"[Error] Can't write %s", Platform::PathToUtf16(path.data(), path.size()).c_str());
  ConsolePrint("[Error] %s", std::strerror(cause != 0 ? cause : EIO));
}

void PrintOutputFolderRefused(const std::string& folder, int cause) {
  const WideString shown(Platform::PathToUtf16(folder.data(), folder.size()));
  const WideString reason = Utf8ToWideString(NarrowString(std::strerror(cause)));
  ConsolePrintW(u"[Error] Can't write in the output folder %s: %s", shown.c_str(), reason.c_str());
}

}  // namespace VELDRUN
