// The internal handle of one property of a property page.
#pragma once

class FbxPropertyPage;

// Handle of one property in a property page: the page and an id within it.
// Copying copies both fields and destroying a handle releases nothing.
class FbxPropertyHandle
{
public:
    constexpr FbxPropertyHandle() : mPage(nullptr), mId(-1) {}
    constexpr FbxPropertyHandle(FbxPropertyPage* page, int id) : mPage(page), mId(id) {}
    FbxPropertyHandle(const FbxPropertyHandle&) = default;
    FbxPropertyHandle& operator=(const FbxPropertyHandle&) = default;
    ~FbxPropertyHandle() = default;

    bool operator==(const FbxPropertyHandle& other) const { return mPage == other.mPage && mId == other.mId; }
    bool operator!=(const FbxPropertyHandle& other) const { return !(*this == other); }

    FbxPropertyPage* GetPage() const { return mPage; }
    int GetId() const { return mId; }
    bool IsEmpty() const { return mPage == nullptr; }

    // The value-type code through the page's type chain (0 for an empty
    // handle), the name (empty text for an empty handle), page creation for
    // data types and class roots, and destruction (id 0 destroys the whole
    // page; the handle becomes empty).
    int GetTypeCode() const;
    const char* GetName() const;
    static FbxPropertyHandle CreatePage(const char* name, int typeCode);
    static FbxPropertyHandle CreateTypePage(const char* name, FbxPropertyPage* parentPage);
    void Destroy();

private:
    FbxPropertyPage* mPage;
    int mId;
};
