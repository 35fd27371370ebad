#pragma once

#include "fbx/base/FbxTime.h"

// The field operations a curve needs to read itself back. The field layer
// sits above the curves, so it supplies an implementation of this interface.
// Array pointers stay valid only until the next read.
class KFCurveFieldReader
{
public:
    virtual ~KFCurveFieldReader() = default;

    virtual bool IsBinary() const = 0;
    virtual bool FieldReadBegin(const char* name) = 0;
    virtual void FieldReadEnd() = 0;
    virtual bool FieldReadBlockBegin() = 0;
    virtual void FieldReadBlockEnd() = 0;
    // Values left in the current field, and the letter of the next one
    // ('S' when none).
    virtual int FieldReadGetCount() const = 0;
    virtual char FieldReadGetType() const = 0;
    virtual char FieldReadC() = 0;
    virtual int FieldReadI() = 0;
    virtual double FieldReadD() = 0;
    virtual FbxTime FieldReadT() = 0;
    virtual char FieldReadNamedC(const char* name, char defaultValue) = 0;
    virtual int FieldReadNamedI(const char* name, int defaultValue) = 0;
    virtual const long long* FieldReadArrayLL(int& count) = 0;
    virtual const float* FieldReadArrayF(int& count) = 0;
    virtual const double* FieldReadArrayD(int& count) = 0;
    virtual const unsigned int* FieldReadArrayUI(int& count) = 0;
    virtual const int* FieldReadArrayI(int& count) = 0;
};
