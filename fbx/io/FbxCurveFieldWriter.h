/*
 * Adapts the FbxFieldIO field layer to the KFCurveFieldWriter interface so a curve can write its
 * fields through that interface. Each override forwards its arguments unchanged to the referenced
 * FbxFieldIO, which must outlive this adapter and which decides the nesting rules for begin and
 * end calls.
 */
#pragma once

#include "fbx/anim/KFCurveFieldWriter.h"
#include "fbx/io/FbxFieldIO.h"

// Lets a curve store itself through the field layer.
class FbxCurveFieldWriter final : public KFCurveFieldWriter
{
public:
    explicit FbxCurveFieldWriter(FbxFieldIO& io) : mIO(io) {}

    bool IsBinary() const override { return mIO.IsBinary(); }
    void FieldWriteBegin(const char* name) override { mIO.FieldWriteBegin(name); }
    void FieldWriteEnd() override { mIO.FieldWriteEnd(); }
    void FieldWriteBlockBegin() override { mIO.FieldWriteBlockBegin(); }
    void FieldWriteBlockEnd() override { mIO.FieldWriteBlockEnd(); }
    void FieldWriteC(char value) override { mIO.FieldWriteC(value); }
    void FieldWriteD(double value) override { mIO.FieldWriteD(value); }
    void FieldWriteT(FbxTime value) override { mIO.FieldWriteT(value); }
    void FieldWriteNamedC(const char* name, char value) override { mIO.FieldWriteNamedC(name, value); }
    void FieldWriteNamedI(const char* name, int value) override { mIO.FieldWriteNamedI(name, value); }
    void FieldWriteNamedD(const char* name, double value) override { mIO.FieldWriteNamedD(name, value); }
    void FieldWriteArrayLL(int count, const long long* data) override { mIO.FieldWriteArrayLL(count, data); }
    void FieldWriteArrayF(int count, const float* data) override { mIO.FieldWriteArrayF(count, data); }
    void FieldWriteArrayUI(int count, const unsigned int* data) override { mIO.FieldWriteArrayUI(count, data); }
    void FieldWriteArrayI(int count, const int* data) override { mIO.FieldWriteArrayI(count, data); }
    // Comments also go through the field layer, so they land in the same output as the fields
    // around them.
    void WriteComment(const char* text) override { mIO.WriteComment(text); }

private:
    // Shared with the caller and not owned, so writes from here and from other users of the object
    // interleave in one output.
    FbxFieldIO& mIO;
};
