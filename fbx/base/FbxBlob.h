#pragma once

// Shared binary data: copies share one block and a count; the last release
// frees both. Writing through GetWritableData first makes a private copy.
class FbxBlob
{
public:
    FbxBlob() : mRefCount(nullptr), mData(nullptr), mSize(0) {}
    explicit FbxBlob(int size);
    FbxBlob(const void* data, int size);
    FbxBlob(const FbxBlob& other);
    ~FbxBlob();
    FbxBlob& operator=(const FbxBlob& other);

    void Assign(const void* data, int size);
    void Clear();
    const void* GetData() const { return mData; }
    void* GetWritableData();
    int GetSize() const { return mSize; }

    bool operator==(const FbxBlob& other) const;
    bool operator!=(const FbxBlob& other) const { return !(*this == other); }

private:
    int* mRefCount;
    void* mData;
    int mSize;
};
