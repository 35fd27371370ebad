#pragma once

// Stand-ins for what the layer classes reach through their container links:
// an owner's element list, a mesh's polygon sizes and a node's materials.

#include "fbx/base/FbxFile.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxLayerElement.h"

#include <algorithm>
#include <cstring>
#include <map>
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

// A fake node: its materials in connection order.
struct FakeNode
{
    std::vector<FbxSurfaceMaterial*> materials;
};

// A fake owner container with its element list, polygons and node instances.
struct FakeContainer
{
    std::vector<FbxLayerElement*> elements;
    bool isMesh = false;
    std::vector<int> polygonSizes;
    std::vector<FakeNode*> nodes;

    FbxLayerContainer* AsOwner() { return reinterpret_cast<FbxLayerContainer*>(this); }
    static FakeContainer* From(FbxLayerContainer* owner) { return reinterpret_cast<FakeContainer*>(owner); }

    // What the container does when it goes: every element it owns dies. The
    // nodes of a test may be gone already.
    ~FakeContainer()
    {
        nodes.clear();
        while (!elements.empty())
        {
            FbxLayerElement* element = elements.back();
            element->Clear();
            element->Destroy();
        }
    }
};

inline FbxObject* AsObject(FakeNode* node) { return reinterpret_cast<FbxObject*>(node); }
inline FakeNode* NodeOf(FbxObject* node) { return reinterpret_cast<FakeNode*>(node); }

// A manager for the life of the object (it fills the registry's data types),
// and links to the fakes.
struct FakeLinks
{
    FbxManager* manager = FbxManager::Create();

    FakeLinks()
    {
        FbxLayerContainerLinks links{};
        links.registerElement = [](FbxLayerContainer* owner, FbxLayerElement* element) {
            auto& list = FakeContainer::From(owner)->elements;
            list.push_back(element);
            return static_cast<int>(list.size()) - 1;
        };
        links.unregisterElement = [](FbxLayerContainer* owner, FbxLayerElement* element) {
            auto& list = FakeContainer::From(owner)->elements;
            auto it = std::find(list.begin(), list.end(), element);
            if (it != list.end())
                list.erase(it);
        };
        links.isMesh = [](FbxLayerContainer* owner) { return FakeContainer::From(owner)->isMesh; };
        links.getPolygonSize = [](FbxLayerContainer* owner, int polygon) {
            auto& sizes = FakeContainer::From(owner)->polygonSizes;
            return polygon >= 0 && polygon < static_cast<int>(sizes.size()) ? sizes[static_cast<size_t>(polygon)] : -1;
        };
        links.getMaterialNode = [](FbxLayerContainer* owner, int instance) -> FbxObject* {
            auto& nodes = FakeContainer::From(owner)->nodes;
            return instance >= 0 && instance < static_cast<int>(nodes.size()) ? AsObject(nodes[static_cast<size_t>(instance)]) : nullptr;
        };
        links.getMaterialCount = [](FbxObject* node) { return static_cast<int>(NodeOf(node)->materials.size()); };
        links.getMaterial = [](FbxObject* node, int index) { return NodeOf(node)->materials[static_cast<size_t>(index)]; };
        links.disconnectAllMaterials = [](FbxObject* node) { NodeOf(node)->materials.clear(); };
        links.connectMaterial = [](FbxObject* node, FbxSurfaceMaterial* material) {
            auto& list = NodeOf(node)->materials;
            if (std::find(list.begin(), list.end(), material) == list.end())
                list.push_back(material);
        };
        FbxSetLayerContainerLinks(links);
    }
    ~FakeLinks()
    {
        FbxSetLayerContainerLinks(FbxLayerContainerLinks{});
        manager->Destroy();
    }
};
