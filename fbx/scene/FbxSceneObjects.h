#pragma once

// Object classes this system registers so that its class table is whole but
// never fills: their contents come from files and other tools.

#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxDeformer.h"
#include "fbx/scene/FbxDocument.h"

// A cache of animated data (point caches and the like), read from files.
class FbxCache : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxCache, FbxObject);

protected:
    FbxCache(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// An environment (sky, fog) of a scene.
class FbxEnvironment : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxEnvironment, FbxObject);

protected:
    FbxEnvironment(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// Meta data attached to an object.
class FbxObjectMetaData : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxObjectMetaData, FbxObject);

protected:
    FbxObjectMetaData(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A collection whose members belong to no other exclusive collection.
class FbxCollectionExclusive : public FbxCollection
{
    FBX_OBJECT_DECLARE(FbxCollectionExclusive, FbxCollection);

protected:
    FbxCollectionExclusive(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
};

// A container of published objects.
class FbxContainer : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxContainer, FbxObject);

protected:
    FbxContainer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// The template a container follows.
class FbxContainerTemplate : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxContainerTemplate, FbxObject);

protected:
    FbxContainerTemplate(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A reference to another scene file.
class FbxSceneReference : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxSceneReference, FbxObject);

protected:
    FbxSceneReference(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A named selection of objects.
class FbxSelectionSet : public FbxCollection
{
    FBX_OBJECT_DECLARE(FbxSelectionSet, FbxCollection);

protected:
    FbxSelectionSet(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
};

// One member of a selection set.
class FbxSelectionNode : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxSelectionNode, FbxObject);

protected:
    FbxSelectionNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A display layer.
class FbxDisplayLayer : public FbxCollectionExclusive
{
    FBX_OBJECT_DECLARE(FbxDisplayLayer, FbxCollectionExclusive);

protected:
    FbxDisplayLayer(FbxManager* manager, const char* name) : FbxCollectionExclusive(manager, name) {}
};

// A node without transform that only carries properties.
class FbxGenericNode : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxGenericNode, FbxObject);

protected:
    FbxGenericNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A weighted map between two geometries.
class FbxGeometryWeightedMap : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxGeometryWeightedMap, FbxObject);

protected:
    FbxGeometryWeightedMap(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// The manipulator of an interactive camera.
class FbxCameraManipulator : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxCameraManipulator, FbxObject);

protected:
    FbxCameraManipulator(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// Base of the document processors.
class FbxProcessor : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxProcessor, FbxObject);

protected:
    FbxProcessor(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A processor that collects shader dependencies.
class FbxProcessorShaderDependency : public FbxProcessor
{
    FBX_OBJECT_DECLARE(FbxProcessorShaderDependency, FbxProcessor);

protected:
    FbxProcessorShaderDependency(FbxManager* manager, const char* name) : FbxProcessor(manager, name) {}
};

// A deformer that plays a vertex cache.
class FbxVertexCacheDeformer : public FbxDeformer
{
    FBX_OBJECT_DECLARE(FbxVertexCacheDeformer, FbxDeformer);

public:
    EDeformerType GetDeformerType() const override { return eVertexCache; }

protected:
    FbxVertexCacheDeformer(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}
};
