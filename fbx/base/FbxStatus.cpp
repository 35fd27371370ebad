/*
 * Fills FbxStatus records, either with a fixed message picked by code from a table or with a
 * printf-style message formatted into a stack buffer.
 */
#include "fbx/base/FbxStatus.h"

#include <cstdarg>

namespace {

// Indexed by status code; slot 0, success, has no message.
const char* const kDefaultMessages[] = {
    nullptr,
    "Unknown error",
    "Insufficient memory",
    "Invalid parameter",
    "Index out of range",
    "Invalid password",
    "Unsupported file version",
    "Invalid file",
};

constexpr size_t kMessageSize = 4097;

} // namespace

void FbxStatus::Clear()
{
    mCode = FbxStatusSuccess;
    mMessage.Clear();
}

void FbxStatus::SetCode(int code)
{
    Clear();
    if (code >= FbxStatusUnknownError && code <= FbxStatusInvalidFile)
    {
        mCode = code;
        // The code doubles as the table index, and the range check above keeps it within the
        // table's eight entries.
        mMessage = kDefaultMessages[code];
    }
}

void FbxStatus::SetCode(int code, const char* format, ...)
{
    if (!format || !*format)
    {
        SetCode(code);
        return;
    }
    char buffer[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    FbxFormatTextV(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    mCode = code;
    mMessage = buffer;
}
