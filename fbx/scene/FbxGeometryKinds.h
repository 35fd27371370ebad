#pragma once

// Geometry kinds this system registers but never builds: they carry the
// geometry's control points and layers and answer their attribute type;
// their own shape data is read from files only.

#include "fbx/scene/FbxGeometry.h"

// A NURBS surface of one patch.
class FbxNurbs : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxNurbs, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eNurbs; }

protected:
    FbxNurbs(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A patch surface.
class FbxPatch : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxPatch, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::ePatch; }

protected:
    FbxPatch(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A NURBS surface.
class FbxNurbsSurface : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxNurbsSurface, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eNurbsSurface; }

protected:
    FbxNurbsSurface(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A NURBS curve.
class FbxNurbsCurve : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxNurbsCurve, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eNurbsCurve; }

protected:
    FbxNurbsCurve(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A poly-line.
class FbxLine : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxLine, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eLine; }

protected:
    FbxLine(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A trimmed NURBS surface.
class FbxTrimNurbsSurface : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxTrimNurbsSurface, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eTrimNurbsSurface; }

protected:
    FbxTrimNurbsSurface(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A trim boundary.
class FbxBoundary : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxBoundary, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eBoundary; }

protected:
    FbxBoundary(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// A subdivision surface.
class FbxSubDiv : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxSubDiv, FbxGeometry);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eSubDiv; }

protected:
    FbxSubDiv(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};

// Geometry made by a generator; it has no attribute type of its own.
class FbxProceduralGeometry : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxProceduralGeometry, FbxGeometry);

protected:
    FbxProceduralGeometry(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
};
