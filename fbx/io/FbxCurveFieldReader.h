/*
 * Adapts the FbxFieldIO field layer to the KFCurveFieldReader interface, so curve code can read
 * its fields through that interface alone. Every override forwards its call and arguments
 * unchanged to the wrapped object and returns that object's result. The adapter holds only a
 * reference, so the FbxFieldIO must outlive it. The order of calls (begin a field or block, read
 * values, end it) is whatever FbxFieldIO requires.
 */
#pragma once

#include "fbx/anim/KFCurveFieldReader.h"
#include "fbx/io/FbxFieldIO.h"

// Lets a curve read itself back through the field layer.
class FbxCurveFieldReader final : public KFCurveFieldReader
{
public:
    explicit FbxCurveFieldReader(FbxFieldIO& io) : mIO(io) {}

    bool IsBinary() const override { return mIO.IsBinary(); }
    bool FieldReadBegin(const char* name) override { return mIO.FieldReadBegin(name); }
    void FieldReadEnd() override { mIO.FieldReadEnd(); }
    bool FieldReadBlockBegin() override { return mIO.FieldReadBlockBegin(); }
    void FieldReadBlockEnd() override { mIO.FieldReadBlockEnd(); }
    int FieldReadGetCount() const override { return mIO.FieldReadGetCount(); }
    char FieldReadGetType() const override { return mIO.FieldReadGetType(); }
    char FieldReadC() override { return mIO.FieldReadC(); }
    int FieldReadI() override { return mIO.FieldReadI(); }
    double FieldReadD() override { return mIO.FieldReadD(); }
    FbxTime FieldReadT() override { return mIO.FieldReadT(); }
    // The default is passed through as is; FbxFieldIO decides when it is returned.
    char FieldReadNamedC(const char* name, char defaultValue) override
    {
        return mIO.FieldReadNamedC(name, defaultValue);
    }
    int FieldReadNamedI(const char* name, int defaultValue) override { return mIO.FieldReadNamedI(name, defaultValue); }
    // Both the pointer and the count come straight from FbxFieldIO.
    const long long* FieldReadArrayLL(int& count) override { return mIO.FieldReadArrayLL(count); }
    const float* FieldReadArrayF(int& count) override { return mIO.FieldReadArrayF(count); }
    const double* FieldReadArrayD(int& count) override { return mIO.FieldReadArrayD(count); }
    const unsigned int* FieldReadArrayUI(int& count) override { return mIO.FieldReadArrayUI(count); }
    const int* FieldReadArrayI(int& count) override { return mIO.FieldReadArrayI(count); }

private:
    // This is a reference, not a copy, so the field layer's read position is shared with every
    // other user of the same object.
    FbxFieldIO& mIO;
};
