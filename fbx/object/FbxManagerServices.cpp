/*
 * Implements the small per-manager services. The emitter owns its queued messages and deletes any
 * it cannot keep. The notification factory hands its new object straight to the manager. A
 * localization table can switch locale. The external-reference folder list can be searched for the
 * first matching file.
 */
#include "fbx/object/FbxManagerServices.h"

#include "fbx/object/FbxManager.h"
#include "platform/Folders.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

FbxMessageEmitter::~FbxMessageEmitter()
{
    for (FbxMessage* message : mItems) delete message;
    mItems.Clear();
}

bool FbxMessageEmitter::AddItem(FbxMessage* message)
{
    if (!message) return false;
    // Add answers a negative index when the array cannot grow; the message is then deleted, so a
    // caller never keeps a pointer it no longer owns.
    if (mItems.Add(message) >= 0) return true;
    delete message;
    return false;
}

void FbxMessageEmitter::ReleaseItems(FbxArray<FbxMessage*>& items)
{
    // A message the caller's array refuses is deleted here, so after the call each message belongs
    // to the caller or is gone, and the emitter is empty.
    for (FbxMessage* message : mItems)
        if (items.Add(message) < 0) delete message;
    mItems.Clear();
}

FbxUserNotification* FbxUserNotification::Create(FbxManager& manager)
{
    FbxUserNotification* notification = new FbxUserNotification();
    manager.SetUserNotification(notification);
    return notification;
}

bool FbxLocalization::SetLocale(const char* locale)
{
    const char* name = locale ? locale : "";
    // A null locale is taken as the empty name; a failed load leaves the previous locale and table
    // in place.
    if (mLocale.CompareIgnoreCase(name) == 0) return true;
    if (!LoadLocale(name)) return false;
    mLocale = name;
    return true;
}

bool FbxXRefManager::AddXRefProject(const char* folder)
{
    if (!folder || !*folder) return false;
    for (const FbxString* entry : mEntries)
        if (*entry == folder) return false;
    // The string is built with placement new in FbxMemAlloc storage; if the array refuses it, it
    // is destroyed and freed by hand.
    void* memory = FbxMemAlloc(sizeof(FbxString));
    if (!memory) return false;
    if (mEntries.Add(new (memory) FbxString(folder)) >= 0) return true;
    static_cast<FbxString*>(memory)->~FbxString();
    FbxMemFree(memory);
    return false;
}

bool FbxXRefManager::GetFirstMatchingUrl(const char* prefix, const char* extension, FbxString& url) const
{
    const std::string start = prefix ? prefix : "";
    const std::string ending = std::string(".") + (extension ? extension : "");
    for (const FbxString* folder : mEntries) {
        std::vector<std::string> listed;
        if (!VELDRUN::Platform::ListFolder(folder->Buffer(), listed)) continue;
        std::vector<std::string> names;
        for (const std::string& name : listed) {
            // Example: prefix "abc" and extension "xml" need names of at least 7 characters, so
            // "abc_d.XML" passes; the prefix match is case-sensitive and only the ending ignores
            // case.
            if (name.size() < start.size() + ending.size() || name.compare(0, start.size(), start) != 0) continue;
            if (strcasecmp(name.c_str() + name.size() - ending.size(), ending.c_str()) != 0) continue;
            names.push_back(name);
        }
        if (names.empty()) continue;
        std::sort(names.begin(), names.end());
        url = *folder;
        if (url.IsEmpty() || url.Buffer()[url.Length() - 1] != '/') url += "/";
        url += names.front().c_str();
        return true;
    }
    return false;
}
