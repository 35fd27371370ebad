#include "fbx/object/FbxManagerServices.h"

#include "fbx/object/FbxManager.h"

FbxMessageEmitter::~FbxMessageEmitter()
{
    for (FbxMessage* message : mItems) delete message;
    mItems.Clear();
}

bool FbxMessageEmitter::AddItem(FbxMessage* message)
{
    if (!message) return false;
    if (mItems.Add(message) >= 0) return true;
    delete message;
    return false;
}

void FbxMessageEmitter::ReleaseItems(FbxArray<FbxMessage*>& items)
{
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
    if (mLocale.CompareIgnoreCase(name) == 0) return true;
    if (!LoadLocale(name)) return false;
    mLocale = name;
    return true;
}
