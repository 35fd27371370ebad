#pragma once

#include "fbx/base/FbxString.h"

// Status codes; 1 to 7 carry default messages.
enum FbxStatusCode
{
    FbxStatusSuccess = 0,
    FbxStatusUnknownError = 1,
    FbxStatusInsufficientMemory = 2,
    FbxStatusInvalidParameter = 3,
    FbxStatusIndexOutOfRange = 4,
    FbxStatusInvalidPassword = 5,
    FbxStatusUnsupportedFileVersion = 6,
    FbxStatusInvalidFile = 7,
};

// Result record of FBX operations: a code and a message. New is success.
class FbxStatus
{
public:
    FbxStatus() = default;
    explicit FbxStatus(int code) : mCode(code) {}

    void Clear();
    int GetCode() const { return mCode; }
    const FbxString& GetMessage() const { return mMessage; }

    // Clears, then stores codes 1 to 7 with their default message; any
    // other code leaves a success.
    void SetCode(int code);
    // Stores the code as given with the expanded message (at most 4096
    // characters); a null or empty format behaves as SetCode(code).
    void SetCode(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    int mCode = FbxStatusSuccess;
    FbxString mMessage;
};
