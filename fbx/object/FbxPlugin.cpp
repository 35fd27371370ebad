/*
 * Loads plug-in libraries, lets each one register FbxPlugin objects into a container, initializes
 * and terminates those plug-ins, and lists folders for the directory strategy. Load fills in a
 * default emitter and container and runs the subclass's SpecificLoad, which calls
 * LoadLibraryAndRegister for each library. It then initializes every registered plug-in and
 * unregisters the ones that fail. Unload terminates the plug-ins and clears the emitter, then lets
 * SpecificUnload call each library's unregistration entry before freeing the library. A
 * mutex-guarded set of (manager, module) pairs keeps one module from registering twice for the
 * same manager.
 */
#include "fbx/object/FbxPlugin.h"

#include "fbx/base/FbxLibraryLoad.h"
#include "fbx/object/FbxObject.h"
#include "platform/Console.h"

#include "platform/Folders.h"
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using RegistrationEntry = void (*)(FbxPluginContainer& container, void* module);

// Looks up an exported symbol and casts it to the registration signature; the result is null when
// the library does not export the name.
RegistrationEntry Entry(void* module, const char* name)
{
    return reinterpret_cast<RegistrationEntry>(FbxGetProcAddress(module, name));
}

// The libraries whose registration has run for a manager and not yet been
// undone. The system hands back the same module for a library loaded again
// (by another strategy, or under another name of the same file), and a
// second registration would add its plug-ins, and their formats, twice.
std::mutex gRegisteredMutex;
std::set<std::pair<const FbxManager*, void*>> gRegistered;

bool MarkRegistered(const FbxManager* manager, void* module)
{
    std::lock_guard<std::mutex> lock(gRegisteredMutex);
    // True only when the pair was not there yet, since emplace reports whether it inserted.
    return gRegistered.emplace(manager, module).second;
}

void UnmarkRegistered(const FbxManager* manager, void* module)
{
    std::lock_guard<std::mutex> lock(gRegisteredMutex);
    gRegistered.erase({manager, module});
}

}  // namespace

// ---------------------------------------------------------------- container and plug-in

FbxPluginContainer::~FbxPluginContainer()
{
    // Plug-in objects belong to their library; only the links go.
    for (FbxPlugin* plugin : mPlugins) plugin->mContainer = nullptr;
    mPlugins.Clear();
}

void FbxPluginContainer::Register(FbxPlugin& plugin)
{
    // A plug-in sits in one container at a time, so it leaves its old one first; when Add fails,
    // it ends up in no container.
    if (plugin.mContainer) plugin.mContainer->Unregister(plugin);
    if (mPlugins.Add(&plugin) >= 0) plugin.mContainer = this;
}

void FbxPluginContainer::Unregister(FbxPlugin& plugin)
{
    if (plugin.mContainer != this) return;
    mPlugins.RemoveValue(&plugin);
    plugin.mContainer = nullptr;
}

FbxPlugin::FbxPlugin(const FbxPluginDef& definition, void* module) : mDefinition(definition), mModule(module) {}

FbxPlugin::~FbxPlugin()
{
    if (mContainer) mContainer->Unregister(*this);
    // Settings left by a plug-in never terminated stay with the manager.
    if (mSettings) mSettings->LeaveHolder(this);
}

void FbxPlugin::LetGo(FbxObject* object)
{
    // Only the held settings object is dropped from the slot, so Terminate and the destructor
    // never touch settings that were destroyed elsewhere.
    if (object == mSettings) mSettings = nullptr;
}

bool FbxPlugin::Initialize(const FbxPluginData& data)
{
    // A second call returns true and keeps the data and settings from the first call.
    if (mInitialized) return true;
    mData = data;
    mSettings = data.mManager ? Hold(FbxObject::Create(data.mManager, "PluginSettings")) : nullptr;
    mInitialized = SpecificInitialize();
    return mInitialized;
}

bool FbxPlugin::Terminate()
{
    // The settings are destroyed and the flag is cleared even when SpecificTerminate reports
    // failure; only that result is returned.
    if (!mInitialized) return false;
    const bool stopped = SpecificTerminate();
    if (mSettings) mSettings->Destroy();
    mSettings = nullptr;
    mInitialized = false;
    return stopped;
}

// ---------------------------------------------------------------- strategies

FbxPluginLoadingStrategy::~FbxPluginLoadingStrategy() {}

FbxPluginLoadingStrategy::EStatus FbxPluginLoadingStrategy::Load(const FbxPluginData& data)
{
    mStatus = eNoPlugins;
    mData = data;
    // The strategy is itself a container with its own emitter, and it stands in for whichever of
    // the two the caller left null.
    if (!mData.mEmitter) mData.mEmitter = &mEmitter;
    if (!mData.mContainer) mData.mContainer = this;
    SpecificLoad(mData);
    FbxPluginContainer& container = *mData.mContainer;
    FbxArray<FbxPlugin*> failed;
    const int count = container.GetPluginCount();
    for (int i = 0; i < count; ++i) {
        FbxPlugin* plugin = container.GetPlugin(i);
        // Failed plug-ins are only collected here and are unregistered after the loop, so indices
        // into the container do not shift during the walk.
        if (!plugin->Initialize(mData)) failed.Add(plugin);
    }
    // With 3 plug-ins of which 1 fails, the status is eSomeFailed; with all 3 failing, eAllFailed;
    // with none registered, eNoPlugins.
    if (count == 0) mStatus = eNoPlugins;
    else if (failed.GetCount() == 0) mStatus = eAllLoaded;
    else if (failed.GetCount() == count) mStatus = eAllFailed;
    else mStatus = eSomeFailed;
    for (FbxPlugin* plugin : failed) container.Unregister(*plugin);
    return mStatus;
}

void FbxPluginLoadingStrategy::Unload()
{
    if (mStatus == eAllFailed) return;
    if (mData.mContainer) {
        for (int i = 0; i < mData.mContainer->GetPluginCount(); ++i) mData.mContainer->GetPlugin(i)->Terminate();
    }
    // Listeners the plug-ins left on this strategy's emitter run code of the
    // libraries freed next; they must go while that code is still there.
    mEmitter.Clear();
    SpecificUnload(mData);
    mStatus = eNoPlugins;
}

void* FbxPluginLoadingStrategy::LoadLibraryAndRegister(const char* path, FbxPluginData& data)
{
    void* module = FbxLoadLibrary(path);
    if (!module) return nullptr;
    RegistrationEntry registration = Entry(module, "FBXPluginRegistration");
    if (!registration || !Entry(module, "FBXPluginUnregistration")) {
        FbxFreeLibrary(module);
        return nullptr;
    }
    // The set is keyed by manager, so the same library can still register for a second manager.
    if (!MarkRegistered(data.mManager, module)) {
        // Registered already: only the extra reference goes.
        FbxFreeLibrary(module);
        return nullptr;
    }
    VELDRUN::Platform::ConsoleWriteVisibleLine(std::string("Loaded plug-in library ") + path);
    registration(*data.mContainer, module);
    return module;
}

void FbxPluginLoadingStrategy::UnregisterAndFree(void* module, FbxPluginData& data)
{
    // Without the unregistration entry, the library is still unmarked and freed.
    if (RegistrationEntry unregistration = Entry(module, "FBXPluginUnregistration"))
        unregistration(*data.mContainer, module);
    UnmarkRegistered(data.mManager, module);
    FbxFreeLibrary(module);
}

FbxPluginDirectoryStrategy::FbxPluginDirectoryStrategy(const char* folder, const char* extension)
    : mFolder(folder ? folder : ""), mExtension(extension ? extension : "")
{
}

FbxPluginDirectoryStrategy::~FbxPluginDirectoryStrategy()
{
    Unload();
}

bool FbxPluginDirectoryStrategy::SpecificLoad(FbxPluginData& data)
{
    bool registered = false;
    FbxFindFile find;
    for (bool more = find.FindFirst(mFolder.Buffer()); more; more = find.FindNext()) {
        // Folders, including the added dot entries, are skipped, as is any name whose text after
        // the last '.' differs from mExtension; for mExtension "so", "a.so" is loaded and "a.so.1"
        // is not.
        if (find.IsDirectory() || !(find.GetExtension() == mExtension)) continue;
        const FbxString path = mFolder + "/" + find.GetFileName();
        if (void* module = LoadLibraryAndRegister(path.Buffer(), data)) {
            // Only modules that registered are kept, so SpecificUnload frees each of them exactly
            // once.
            mModules.Add(module);
            registered = true;
        }
    }
    return registered;
}

void FbxPluginDirectoryStrategy::SpecificUnload(FbxPluginData& data)
{
    for (void* module : mModules) UnregisterAndFree(module, data);
    mModules.Clear();
}

FbxPluginFileStrategy::FbxPluginFileStrategy(const char* path) : mPath(path ? path : "") {}

FbxPluginFileStrategy::~FbxPluginFileStrategy()
{
    Unload();
}

bool FbxPluginFileStrategy::SpecificLoad(FbxPluginData& data)
{
    // A second load before Unload returns false and leaves the loaded module as it is.
    if (mModule) return false;
    mModule = LoadLibraryAndRegister(mPath.Buffer(), data);
    return mModule != nullptr;
}

void FbxPluginFileStrategy::SpecificUnload(FbxPluginData& data)
{
    if (!mModule) return;
    UnregisterAndFree(mModule, data);
    mModule = nullptr;
}

// ---------------------------------------------------------------- folder listing

bool FbxFindFile::FindFirst(const char* folder)
{
    Close();
    // The folder is normalized first; an empty result, from an empty path or an absolute one
    // climbing above its root, ends the search.
    mFolder = FbxNormalizePluginPath(folder);
    if (mFolder.IsEmpty()) return false;
    std::vector<std::string> names;
    if (!VELDRUN::Platform::ListFolder(mFolder.Buffer(), names)) return false;
    // The listing holds the two dot entries, as a folder search always did.
    names.emplace_back(".");
    names.emplace_back("..");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        void* memory = FbxMemAlloc(sizeof(FbxString));
        if (memory) mNames.Add(new (memory) FbxString(name.c_str()));
    }
    mIndex = 0;
    return IsValid();
}

bool FbxFindFile::FindNext()
{
    if (!IsValid()) return false;
    ++mIndex;
    return IsValid();
}

FbxString FbxFindFile::GetFileName() const
{
    return IsValid() ? *mNames[mIndex] : FbxString();
}

FbxString FbxFindFile::GetExtension() const
{
    const FbxString name = GetFileName();
    const int dot = name.FindLast('.');
    // For "a.b.so" this gives "so"; for ".." the dot is the last character, so the result is
    // empty.
    return dot < 0 ? FbxString() : FbxString(name.Buffer() + dot + 1);
}

bool FbxFindFile::IsDirectory() const
{
    if (!IsValid()) return false;
    const FbxString path = mFolder + "/" + *mNames[mIndex];
    return VELDRUN::Platform::IsFolderNoFollow(path.Buffer());
}

void FbxFindFile::Close()
{
    for (FbxString* name : mNames) {
        name->~FbxString();
        FbxMemFree(name);
    }
    mNames.Clear();
    mIndex = -1;
}

FbxString FbxNormalizePluginPath(const char* path)
{
    if (!path || !*path) return FbxString();
    const std::string text(path);
    const bool absolute = text[0] == '/';
    std::vector<std::string> parts, climbs;
    size_t start = 0;
    // The loop also runs when start equals the size, so a final empty part after a trailing '/' is
    // read and skipped like any other empty part.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A ".." removes the last kept part, or is kept as a leading climb when none is left:
            // "a/../../b" gives "../b", and "a/./b/../c" gives "a/c".
            if (!parts.empty()) parts.pop_back();
            else climbs.push_back(part);
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // "/../x" has a climb on an absolute path and yields the empty string.
    if (absolute && !climbs.empty()) return FbxString();
    std::string result = absolute ? "/" : "";
    bool first = true;
    for (const auto* list : {&climbs, &parts}) {
        for (const std::string& part : *list) {
            if (!first) result += '/';
            result += part;
            first = false;
        }
    }
    if (result.empty()) return FbxString(".");  // an absolute path keeps its "/"
    return FbxString(result.c_str());
}
