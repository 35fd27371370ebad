#pragma once

// What the layer tests stand on: a byte stream in memory, and a manager with
// the scene classes that makes the real owners of layer elements (a mesh
// with polygons, a shape that is no mesh) and the nodes lending them their
// materials.

#include "fbx/base/FbxFile.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSceneModule.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

// A byte stream in memory.
class MemoryStream : public FbxStream
{
public:
    std::vector<unsigned char> bytes;
    mutable long long position = 0;
    long long writeLimit = -1;  // short writes past this many bytes

    int GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override
    {
        size_t room = size;
        if (writeLimit >= 0)
            room = std::min<size_t>(size, static_cast<size_t>(std::max<long long>(0, writeLimit - (long long)bytes.size())));
        const unsigned char* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + room);
        position = static_cast<long long>(bytes.size());
        return room;
    }
    size_t Read(void* buffer, size_t size) const override
    {
        size_t left = bytes.size() - static_cast<size_t>(position);
        size_t n = std::min(size, left);
        std::memcpy(buffer, bytes.data() + position, n);
        position += static_cast<long long>(n);
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    int Seek(const long long& offset, int origin) override
    {
        long long base = origin == 0 ? 0 : origin == 1 ? position : static_cast<long long>(bytes.size());
        long long target = base + offset;
        if (target < 0 || target > static_cast<long long>(bytes.size()))
            return -1;
        position = target;
        return 0;
    }
    long long GetPosition() const override { return position; }
    void SetPosition(long long p) override { position = p; }
    int GetError() const override { return 0; }
    void ClearError() override {}

    void Rewind() { position = 0; }
};

// A manager with the scene classes for the life of the object; every
// container it made, with the elements they own, goes with it. A test
// declares it before its layers, so that they go first.
struct LayerOwners
{
    FbxManager* manager = nullptr;

    LayerOwners()
    {
        FbxManager::AddModule(&FbxSceneModule());
        manager = FbxManager::Create();
    }
    ~LayerOwners()
    {
        if (manager)
            manager->Destroy();
        FbxManager::RemoveModule(&FbxSceneModule());
    }
    LayerOwners(const LayerOwners&) = delete;
    LayerOwners& operator=(const LayerOwners&) = delete;

    // A mesh with one polygon of each size, on as many points as the
    // largest needs.
    FbxMesh* Mesh(std::initializer_list<int> polygonSizes = {}) const
    {
        FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
        int points = 0;
        for (int size : polygonSizes)
            points = std::max(points, size);
        mesh->InitControlPoints(points);
        for (int size : polygonSizes)
        {
            mesh->BeginPolygon();
            for (int corner = 0; corner < size; ++corner)
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        return mesh;
    }
    // A container that is not a mesh.
    FbxShape* Shape() const { return FbxShape::Create(manager, "shape"); }
    FbxSurfaceMaterial* Material(const char* name) const { return FbxSurfacePhong::Create(manager, name); }
    // A node using the container, holding the materials in that order.
    FbxNode* NodeWith(FbxLayerContainer* container, std::initializer_list<FbxSurfaceMaterial*> materials) const
    {
        FbxNode* node = FbxNode::Create(manager, "node");
        for (FbxSurfaceMaterial* material : materials)
            node->AddMaterial(material);
        node->SetNodeAttribute(container);
        return node;
    }
};

// The node's materials in connection order.
inline std::vector<FbxSurfaceMaterial*> MaterialsOf(const FbxNode* node)
{
    std::vector<FbxSurfaceMaterial*> materials;
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        materials.push_back(static_cast<FbxSurfaceMaterial*>(node->GetMaterial(i)));
    return materials;
}
