#pragma once
// Path operations on WideString. Folders join with '/'; an extension is the
// text from the last '.' of the file name (a dot in a folder name is not one).
#include "core/WideString.h"

namespace VELDRUN {

WideString PathDirectory(const WideString& path);
WideString PathFileName(const WideString& path);
WideString PathJoin(const WideString& directory, const WideString& name);
WideString PathExtension(const WideString& path);
WideString PathRemoveExtension(const WideString& path);
WideString ToLowerAscii(const WideString& text);
WideString GetModuleDirectory();
WideString GetTempDirectory();

}  // namespace VELDRUN
