#pragma once

// Small services each manager holds: the message emitter and the user
// notification that messages go to, the localization sources of the
// libraries, and the external-reference manager.

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"

// One message: the class name of its log-message type ("FbxLogMsg:Warning")
// and its text. Not meant to be derived from: the manager destroys the
// messages it holds after the plug-in libraries are gone, so no plug-in code
// may run then.
class FbxMessage final
{
public:
    FbxMessage(const char* type, const char* text) : mType(type ? type : ""), mText(text ? text : "") {}
    const char* GetType() const { return mType.Buffer(); }
    const char* GetText() const { return mText.Buffer(); }

private:
    FbxString mType;
    FbxString mText;
};

// The messages handed to a manager, in arrival order; it owns them.
class FbxMessageEmitter final
{
public:
    FbxMessageEmitter() = default;
    FbxMessageEmitter(const FbxMessageEmitter&) = delete;
    FbxMessageEmitter& operator=(const FbxMessageEmitter&) = delete;
    ~FbxMessageEmitter();

    int GetItemCount() const { return mItems.GetCount(); }
    FbxMessage* GetItem(int index) const { return mItems.GetAt(index, nullptr); }
    // Takes the message; false (and the message destroyed) when it cannot be kept.
    bool AddItem(FbxMessage* message);
    // Hands every message over to the caller and empties the list.
    void ReleaseItems(FbxArray<FbxMessage*>& items);

private:
    FbxArray<FbxMessage*> mItems;
};

// Where a manager's messages are shown to the user; the manager owns it and
// closes it (when open) before destroying it.
class FbxUserNotification
{
public:
    // Makes a notification object and gives it to the manager.
    static FbxUserNotification* Create(class FbxManager& manager);
    virtual ~FbxUserNotification() {}

    virtual void Open() { mOpened = true; }
    virtual void Close() { mOpened = false; }
    bool IsOpened() const { return mOpened; }
    void SetMessageEmitter(FbxMessageEmitter* emitter) { mEmitter = emitter; }
    FbxMessageEmitter* GetMessageEmitter() const { return mEmitter; }

private:
    bool mOpened = false;
    FbxMessageEmitter* mEmitter = nullptr;
};

// A table of translated texts for one locale. The owner (a library) adds it
// to its manager and removes it before destroying it.
class FbxLocalization
{
public:
    virtual ~FbxLocalization() {}
    // The translation of a text; null when the table does not hold it.
    virtual const char* Translate(const char* text) const = 0;
    // Keeps the current table when the name is its locale (ignoring case),
    // else loads the table of that locale.
    bool SetLocale(const char* locale);
    const char* GetLocale() const { return mLocale.Buffer(); }

protected:
    virtual bool LoadLocale(const char* locale) = 0;

private:
    FbxString mLocale;
};

// External references of a manager's documents: the folders searched for
// the files documents refer to (translation tables and the like). Nothing
// on the conversion road adds one.
class FbxXRefManager
{
public:
    FbxXRefManager() = default;
    FbxXRefManager(const FbxXRefManager&) = delete;
    FbxXRefManager& operator=(const FbxXRefManager&) = delete;
    virtual ~FbxXRefManager() { mEntries.DeleteStringsAndClear(); }
    int GetUrlCount() const { return mEntries.GetCount(); }
    // Adds a folder to search; false for an empty name or one already there.
    bool AddXRefProject(const char* folder);
    // The first file, folder by folder in the order added and by name within
    // one, whose name starts with `prefix` and ends with "." and `extension`
    // (ignoring case): its path in `url`. False (url untouched) when none.
    bool GetFirstMatchingUrl(const char* prefix, const char* extension, FbxString& url) const;

private:
    FbxArray<FbxString*> mEntries;
};
