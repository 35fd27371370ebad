// Small writer operations kept for callers outside the section writers: a
// model's version field, a header under the object's own sub-type, texture
// positions and named records.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxTexture.h"

#include <new>

// The list owns its records: each one is deleted here before the array is emptied.
Fbx7NamedRecordList::~Fbx7NamedRecordList()
{
    for (int i = 0; i < mRecords.GetCount(); ++i) delete mRecords[i];
    mRecords.Clear();
}

bool Fbx7NamedRecordList::Append(int number, const char* name)
{
    // The nothrow form gives null instead of throwing when memory runs out; a null name is stored
    // as an empty string.
    Record* record = new (std::nothrow) Record{number, FbxString(name ? name : "")};
    if (!record) return false;
    // A negative index means the array could not grow; the record is freed and the list is left
    // unchanged.
    if (mRecords.Add(record) < 0) {
        delete record;
        return false;
    }
    return true;
}

bool Fbx7Writer::WriteModelVersion()
{
    // Writes the fixed value 232 and reports success in every case.
    mImpl->mFieldIO->FieldWriteNamedI("Version", 232);
    return true;
}

bool Fbx7Writer::WriteObjectHeaderIfNamed(FbxObject* object, const char* typeName)
{
    if (!typeName || !object) return false;
    // The object's own type name goes out as the header's sub-type.
    return WriteObjectHeader(object, typeName, object->GetTypeName());
}

bool Fbx7Writer::AppendNamedRecord(Fbx7NamedRecordList& records, int number, const char* name)
{
    return records.Append(number, name);
}

// Gives the position among the document's textures of the texture held in one slot of the
// element's direct array, or -1 for a bad index, an empty slot or a texture not in the document.
// For example, a slot that holds the document's fourth texture gives 3.
int Fbx7Writer::FindTextureIndex(FbxDocument* document, FbxLayerElementTexture* element, int index)
{
    if (!document || !element || index < 0) return -1;
    FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
    if (index >= direct.GetCount()) return -1;
    FbxTexture* texture = direct.GetAt(index);
    if (!texture) return -1;
    const int count = document->GetSrcObjectCount<FbxTexture>();
    for (int i = 0; i < count; ++i)
        if (document->GetSrcObject<FbxTexture>(i) == texture) return i;
    return -1;
}
