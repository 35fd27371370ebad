#pragma once

#include "fbx/base/FbxTime.h"

// The field operations a curve needs to store itself. The field layer sits
// above the curves, so it supplies an implementation of this interface.
class KFCurveFieldWriter
{
public:
    virtual ~KFCurveFieldWriter() = default;

    virtual bool IsBinary() const = 0;
    virtual void FieldWriteBegin(const char* name) = 0;
    virtual void FieldWriteEnd() = 0;
    virtual void FieldWriteBlockBegin() = 0;
    virtual void FieldWriteBlockEnd() = 0;
    virtual void FieldWriteC(char value) = 0;
    virtual void FieldWriteD(double value) = 0;
    virtual void FieldWriteT(FbxTime value) = 0;
    virtual void FieldWriteNamedC(const char* name, char value) = 0;
    virtual void FieldWriteNamedI(const char* name, int value) = 0;
    virtual void FieldWriteNamedD(const char* name, double value) = 0;
    virtual void FieldWriteArrayLL(int count, const long long* data) = 0;
    virtual void FieldWriteArrayF(int count, const float* data) = 0;
    virtual void FieldWriteArrayUI(int count, const unsigned int* data) = 0;
    virtual void FieldWriteArrayI(int count, const int* data) = 0;
    virtual void WriteComment(const char* text) = 0;
};
