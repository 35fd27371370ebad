/*
 * Creates the output file or stream, runs a whole write, and writes the file head, the scene info,
 * the global settings, the Documents section and the References section. Fbx7WriterImpl holds the
 * state all of these share: the field IO, the option tree, the scene and document being written,
 * the progress and the cancel flag. FileCreate or FileCreateOnStream must come before Write,
 * because WriteDocument fails with "File not created" unless the caller passes its own field IO.
 * FileClose then closes and deletes that field IO. WriteDocument runs the sections in a fixed
 * order, and a set status or a cancel stops every section after it.
 */
#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxDepthFirstWalk.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/base/FbxProgress.h"
#include "fbx/io/FbxExportEvents.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <new>
#include <vector>

// ---------------------------------------------------------------- records

Fbx7ReferenceTable::~Fbx7ReferenceTable()
{
    // The table owns its records; each one was allocated by Add.
    for (int i = 0; i < mRecords.GetCount(); ++i) delete mRecords[i];
    mRecords.Clear();
}

void Fbx7ReferenceTable::Add(FbxObject* object, const FbxString& name)
{
    // If allocation fails, nothing is added. If the array's Add returns a negative index, the
    // record was not stored, so it is freed here.
    Record* record = new (std::nothrow) Record{object, name};
    if (record && mRecords.Add(record) < 0) delete record;
}

Fbx7WriterImpl::Fbx7WriterImpl(FbxManager& manager, FbxObject* exporter, Fbx7Writer& writer, FbxStatus& status)
    : mManager(manager), mStatus(status), mExporter(exporter), mWriter(writer)
{
}

Fbx7WriterImpl::~Fbx7WriterImpl()
{
    // The impl owns the reference table and the field IO.
    delete mReferences;
    delete mFieldIO;
}

// ---------------------------------------------------------------- writer

Fbx7Writer::Fbx7Writer(FbxManager& manager, FbxObject* exporter, int mode, int formatIndex, FbxStatus& status)
    : FbxWriter(manager, formatIndex, status), mImpl(new Fbx7WriterImpl(manager, exporter, *this, status))
{
    // This replaces the impl's default mode of 1 (binary).
    mImpl->mMode = mode;
    // Only an exporter supplies an option tree; otherwise mIOSettings stays null and every option
    // read falls back to its default.
    if (exporter && exporter->Is(FbxExporter::ClassId))
        SetIOSettings(static_cast<FbxExporter*>(exporter)->GetIOSettings());
}

Fbx7Writer::~Fbx7Writer()
{
    // Closing first flushes and places the file; FileClose also nulls mFieldIO, so the impl
    // destructor does not delete it a second time.
    if (mImpl->mFieldIO) FileClose();
    delete mImpl;
}

void Fbx7Writer::SetIOSettings(FbxIOSettings* settings)
{
    FbxWriter::SetIOSettings(settings);
    // The impl keeps its own copy so that the section writers can read options without going
    // through the base class.
    mImpl->mIOSettings = settings;
}

void Fbx7Writer::SetClock(FbxFieldIO::ClockProc clock)
{
    mClock = clock;
    // This reaches a field IO that is already open; PrepareFieldIO applies mClock again to any
    // field IO created later.
    if (mImpl->mFieldIO) mImpl->mFieldIO->SetClock(clock);
}

bool Fbx7Writer::GetBool(const char* path, bool fallback) const
{
    return mImpl->mIOSettings ? mImpl->mIOSettings->GetBoolOption(path, fallback) : fallback;
}

bool Fbx7Writer::PrepareFieldIO()
{
    // The field IO is created once and then reused. Its cache size is read only here and is 8 when
    // there is no option tree.
    if (!mImpl->mFieldIO) {
        FbxFieldIO* fieldIO = new (std::nothrow) FbxFieldIO(&mStatus);
        if (!fieldIO) {
            mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
            return false;
        }
        FbxIOSettings* settings = mImpl->mIOSettings;
        fieldIO->SetCacheSize(settings ? settings->GetIntOption("Export|AdvOptGrp|Cache|CacheSize", 8) : 8);
        mImpl->mFieldIO = fieldIO;
    }
    // The clock and FBX 7 mode are set on every call, so a SetClock made between two creations
    // still takes effect.
    mImpl->mFieldIO->SetClock(mClock);
    mImpl->mFieldIO->SetFbx7Mode(true);
    return true;
}

int Fbx7Writer::ExportFileVersion()
{
    // Maps the version name to a file version number. A result of -1 resets the name to
    // "FBX201400" and writes 7400; a result of 201300, for instance, gives 7300, and any other
    // number gives 7400.
    switch (GetWritableVersionNumber(mFileExportVersion.Buffer())) {
    case -1:
        mFileExportVersion = "FBX201400";
        return 7400;
    case 201100: return 7100;
    case 201200: return 7200;
    case 201300: return 7300;
    default: return 7400;
    }
}

bool Fbx7Writer::FileCreate(const char* fileName)
{
    if (!PrepareFieldIO()) return false;
    // POSIX names are used as given: cleaning would take backslashes and
    // colons, ordinary name characters here, for separators and drives.
    const char* name = fileName ? fileName : "";
    FbxString full(name);
    // A name not starting with '/' gets the current directory prepended, with exactly one '/'
    // between them: "/tmp" and "a.fbx" give "/tmp/a.fbx". With an empty directory, the name is
    // left unchanged.
    if (name[0] != '/') {
        full = FbxGetCurrentDirectory();
        if (!full.IsEmpty() && full.Buffer()[full.Length() - 1] != '/') full += "/";
        full += name;
    }
    int version = ExportFileVersion();
    int mode = mImpl->mMode;
    // Modes 1 and 2 write binary and only mode 2 encrypts; mode 0 gives text.
    return mImpl->mFieldIO->ProjectCreate(full.Buffer(), this, version, mode == eBINARY || mode == eENCRYPTED,
                                          mode == eENCRYPTED);
}

bool Fbx7Writer::FileCreateOnStream(FbxStream* stream, void* streamData)
{
    if (!PrepareFieldIO()) return false;
    int version = ExportFileVersion();
    int mode = mImpl->mMode;
    return mImpl->mFieldIO->ProjectCreateOnStream(stream, streamData, this, version,
                                                  mode == eBINARY || mode == eENCRYPTED, mode == eENCRYPTED);
}

bool Fbx7Writer::FileClose()
{
    // Closing when nothing is open sets an error and changes nothing.
    if (!mImpl->mFieldIO) {
        mStatus.SetCode(FbxStatusUnknownError, "File not opened");
        return false;
    }
    // Closing flushes the last buffer and renames the file onto its target:
    // a failure there means the file was not written.
    const bool closed = mImpl->mFieldIO->CloseFile();
    // The field IO is deleted even when closing failed, so the next FileCreate makes a fresh one.
    delete mImpl->mFieldIO;
    mImpl->mFieldIO = nullptr;
    return closed;
}

void Fbx7Writer::SetDefaultWriteOptions()
{
    FbxIOSettings* settings = mImpl->mIOSettings;
    // Without an option tree, no default is set.
    if (!settings) return;
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", true);
    FbxProperty skipped = settings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
    if (!skipped.IsValid()) return;
    // Existing children are removed first so that repeated calls do not pile up; the loop then
    // creates "#0", "#1" and "#2", each holding one property name.
    skipped.DestroyChildren();
    const char* const names[] = {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"};
    for (int i = 0; i < 3; ++i) {
        FbxString childName("#");
        childName += i;
        FbxProperty child = FbxProperty::CreateChild(skipped, FbxKStringDT, childName.Buffer(), "");
        if (child.IsValid()) child.SetString(FbxString(names[i]));
    }
}

int64_t Fbx7Writer::GetObjectId(const FbxObject* object) const
{
    // A null object and the written scene's root node both map to 0.
    if (!object) return 0;
    FbxScene* scene = mImpl->mScene;
    if (scene && object == scene->GetRootNode()) return 0;
    return static_cast<int64_t>(object->GetUniqueID());
}

void Fbx7Writer::ProgressStep(const FbxObject* object)
{
    FbxProgress* progress = mImpl->mProgress;
    // No step is taken without a progress, or while templates are being written; that flag starts
    // out true.
    if (!progress || mImpl->mTemplatesInProgress) return;
    progress->Update(1.0f, object ? object->GetName() : "");
    // The cancel is latched here, where the section loops and PollCancel read it.
    mImpl->mCancelled = progress->IsCancelled();
}

bool Fbx7Writer::PollCancel(uint64_t units)
{
    // Once the write is cancelled, the callback is no longer asked.
    if (mImpl->mCancelled) return true;
    mImpl->mPollUnits += units;
    // Units add up until they reach kPollStride. For example, 4096 one-unit calls trigger one
    // question, as does a single 5000-unit call; after that the count restarts at 0 and the
    // remainder is dropped.
    if (mImpl->mPollUnits < kPollStride) return false;
    mImpl->mPollUnits = 0;
    FbxProgress* progress = mImpl->mProgress;
    if (!progress) return false;
    // Reported as it stands: a question between steps moves nothing.
    if (!progress->IsCancelled() && !progress->Report()) progress->Cancel();
    mImpl->mCancelled = progress->IsCancelled();
    return mImpl->mCancelled;
}

void Fbx7Writer::WriteObjectProperties(FbxObject* object)
{
    // Each object advances the progress by one before its properties are written.
    ProgressStep(object);
    WriteProperties(object);
}

void Fbx7Writer::ReadCompressionOptions()
{
    FbxIOSettings* settings = mImpl->mIOSettings;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // Defaults: arrays compressed, minimum size 1024, level 1.
    fieldIO->SetCompressArrays(GetBool("Export|AdvOptGrp|Fbx|Compress_Arrays", true));
    fieldIO->SetCompressMinSize(settings ? settings->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Minsize", 1024) : 1024);
    fieldIO->SetCompressLevel(settings ? settings->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 1) : 1);
}

void Fbx7Writer::ReadPasswordOptions()
{
    // The password comes only from the option tree; the field layer keeps
    // it only in encrypted files, and only as a salted hash.
    FbxIOSettings* settings = mImpl->mIOSettings;
    // The password option counts as enabled unless it is set to false; an empty password leaves
    // the field IO without one.
    if (!settings || !GetBool("Export|AdvOptGrp|Fbx|Password_Enable", true)) return;
    if (settings->GetStringOption("Export|AdvOptGrp|Fbx|Password", FbxString()).IsEmpty()) return;
    mImpl->mFieldIO->SetPassword(settings->GetStringOption("Export|AdvOptGrp|Fbx|Password", FbxString()));
}

// ---------------------------------------------------------------- Write

bool Fbx7Writer::Write(FbxDocument* document)
{
    // The status is set here as well, so the caller sees why nothing was written.
    if (!document) {
        mStatus.SetCode(FbxStatusUnknownError, "Invalid document handle");
        return false;
    }
    // A status that already failed (for instance while creating the file) stops the write before
    // anything is emitted.
    if (mStatus.GetCode() != FbxStatusSuccess) return false;
    // Numbers are formatted without the C library's locale, so the locale
    // is left alone.
    FbxScene* scene = document->Is(FbxScene::ClassId) ? static_cast<FbxScene*>(document) : nullptr;
    mImpl->mScene = scene;
    mImpl->mDocument = document;
    FbxManager* manager = document->GetFbxManager();
    // The pre-export event comes before preprocessing, and the post-export event after
    // postprocessing, so the two are mirrored.
    if (manager) manager->EmitPluginsEvent(FbxEventPreExport(document));
    if (scene) {
        PreprocessScene(*scene);
        PluginsWriteBegin(*scene);
    }
    // A null caller field IO makes WriteDocument use the writer's own and close its project at the
    // end.
    bool result = WriteDocument(document, nullptr);
    // The file is put in place only while the status is clear, so a write
    // stopped without an error (cancelled through the progress) must say
    // so, or its partial content would replace the target.
    if (!result && mStatus.GetCode() == FbxStatusSuccess)
        mStatus.SetCode(FbxStatusUnknownError, mImpl->mCancelled ? "Export cancelled" : "File not written");
    // These run even when the write failed, so the scene changes made for the file are undone.
    if (scene) {
        PluginsWriteEnd(*scene);
        PostprocessScene(*scene);
    }
    if (manager) manager->EmitPluginsEvent(FbxEventPostExport(document));
    // Clearing these means GetObjectId no longer maps this scene's root to 0 after the write.
    mImpl->mScene = nullptr;
    mImpl->mDocument = nullptr;
    return result;
}

bool Fbx7Writer::SectionFailed()
{
    // The first error's own text is what the user needs; the generic one
    // only stands in when nothing was said.
    if (mStatus.GetCode() == FbxStatusSuccess) return false;
    // The generic text is set only when the status failed without a message.
    if (mStatus.GetMessage().IsEmpty()) mStatus.SetCode(FbxStatusUnknownError, "out of disk space");
    return true;
}

bool Fbx7Writer::WriteDocument(FbxDocument* document, FbxFieldIO* callerFieldIO)
{
    if (!document) {
        mStatus.SetCode(FbxStatusUnknownError, "Invalid document handle");
        return false;
    }
    FbxScene* scene = document->Is(FbxScene::ClassId) ? static_cast<FbxScene*>(document) : nullptr;
    mImpl->mScene = scene;
    mImpl->mDocument = document;
    // These per-write lookup caches are cleared so that answers from an earlier document are not
    // reused.
    mKindClasses.clear();
    mOwnWriterAnswers.clear();
    mImpl->mPollUnits = 0;

    FbxFieldIO* own = mImpl->mFieldIO;
    // The caller's field IO replaces the writer's own for this write only; it is swapped back at
    // the end and its project is not closed here.
    if (callerFieldIO) {
        mImpl->mFieldIO = callerFieldIO;
    } else if (!own) {
        mStatus.SetCode(FbxStatusUnknownError, "File not created");
        return false;
    }

    ReadCompressionOptions();
    bool ok = WriteHeader(document);
    // Collapsing externals is on unless the option turns it off; RestoreExternals at the end
    // undoes it, even when a later section failed.
    const bool collapse = GetBool("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
    if (ok && collapse) ok = WriteExternals(document);
    // A file holds a node's materials and textures as connections; bring
    // layer elements that reference them directly in line first.
    if (scene) {
        scene->ConnectMaterials();
        scene->ConnectTextures();
    }
    document->ResolveMediaPaths();
    // The paths were resolved over every source of the document.
    if (ok && PollCancel(static_cast<uint64_t>(document->GetSrcObjectCount()))) ok = false;
    if (ok) ok = WriteDocumentsSection(document);

    // Each write gets a fresh reference table, and the previous one is freed.
    delete mImpl->mReferences;
    mImpl->mReferences = new (std::nothrow) Fbx7ReferenceTable();
    if (ok && !mImpl->mReferences) {
        mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
        ok = false;
    }
    if (ok) ok = WriteReferences(document, *mImpl->mReferences);
    if (ok) {
        // The section writers return nothing and report through the status, so the status and the
        // cancel flag are checked after each one before the next runs.
        WriteDefinitions(document);
        if (SectionFailed() || mImpl->mCancelled) {
            ok = false;
        } else {
            WriteObjects(document);
            if (SectionFailed() || mImpl->mCancelled) ok = false;
        }
    }
    ReadPasswordOptions();
    if (ok) {
        WriteConnections(document);
        if (SectionFailed() || mImpl->mCancelled) ok = false;
    }
    // Takes are written only while the Animation option is on (its default); no cancel check
    // follows them.
    if (ok && GetBool("Export|AdvOptGrp|Fbx|Animation", true)) {
        WriteTakes(document);
        if (SectionFailed()) ok = false;
    }

    // This restores the writer's own field IO. Without a caller field IO, only the project is
    // closed; the field IO object remains for FileClose.
    if (callerFieldIO)
        mImpl->mFieldIO = own;
    else
        mImpl->mFieldIO->ProjectClose();
    if (collapse) RestoreExternals();
    return ok;
}

// ---------------------------------------------------------------- sections

void Fbx7Writer::WriteBanner(const char* title)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->WriteComment("");
    fieldIO->WriteComment(title);
    // A line of 66 dashes under the title.
    fieldIO->WriteComment(FbxString('-', 66).Buffer());
    fieldIO->WriteComment("");
}

bool Fbx7Writer::WriteHeader(FbxDocument* document)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // If the base header fails, everything else is skipped and the status gets a message.
    if (fieldIO->WriteHeader()) {
        FbxHeaderInfo info;
        info.mCameraResolutionPresent = false;
        info.mTimeStampPresent = false;
        // The header extension always records 7400, whatever ExportFileVersion chose.
        info.mFileVersion = 7400;
        fieldIO->WriteHeaderExtensionBegin();
        fieldIO->WriteHeaderExtension(&info);
        if (FbxDocumentInfo* documentInfo = document->GetDocumentInfo()) WriteSceneInfo(documentInfo);
        fieldIO->WriteHeaderExtensionEnd();
        fieldIO->BeginSection();
        int major = 0, minor = 0, revision = 0;
        // Global settings are written only for a scene, and only when the section version has a
        // nonzero minor or revision number.
        FbxSplitFileVersion(fieldIO->GetSectionVersion(0), major, minor, revision);
        FbxScene* scene = mImpl->mScene;
        if ((minor > 0 || revision > 0) && scene) WriteGlobalSettings(scene->GetGlobalSettings());
        if (mStatus.GetCode() == FbxStatusSuccess) return true;
    }
    // If the status is still successful here, false is returned without a message, and Write later
    // adds "File not written".
    if (mStatus.GetCode() != FbxStatusSuccess && mStatus.GetMessage().IsEmpty())
        mStatus.SetCode(FbxStatusUnknownError, "File is corrupted (or invalid)");
    return false;
}

void Fbx7Writer::WriteSceneInfo(FbxDocumentInfo* info)
{
    if (!info) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // The SceneInfo block holds the type, the version, an optional thumbnail, a nested MetaData
    // block and the info's properties; the two closing pairs end MetaData and then SceneInfo.
    fieldIO->FieldWriteBegin("SceneInfo");
    fieldIO->FieldWriteS("SceneInfo::GlobalInfo");
    fieldIO->FieldWriteS("UserData");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedS("Type", "UserData");
    fieldIO->FieldWriteNamedI("Version", 100);
    if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) WriteThumbnail(thumbnail);
    fieldIO->FieldWriteBegin("MetaData");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Version", 100);
    fieldIO->FieldWriteNamedFbxString("Title", info->mTitle);
    fieldIO->FieldWriteNamedFbxString("Subject", info->mSubject);
    fieldIO->FieldWriteNamedFbxString("Author", info->mAuthor);
    fieldIO->FieldWriteNamedFbxString("Keywords", info->mKeywords);
    fieldIO->FieldWriteNamedFbxString("Revision", info->mRevision);
    fieldIO->FieldWriteNamedFbxString("Comment", info->mComment);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    ProgressStep(info);
    WriteProperties(info);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteGlobalSettings(FbxGlobalSettings* settings)
{
    // A scene whose settings were destroyed with their class has none to write.
    if (!settings) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("GlobalSettings");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Version", 1000);
    ProgressStep(settings);
    WriteProperties(settings);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::CollectNested(FbxObject* container, bool once, std::vector<FbxObject*>& containers)
{
    // Each container as it is entered, its documents counted then.
    struct Cursor
    {
        int next;
        int count;
    };
    // Only sources of document type are followed.
    const FbxCriteria documents = FbxCriteria::ObjectType(FbxDocument::ClassId);
    FbxWalkDepthFirst(
        container, once ? FbxWalkGuard::eOnce : FbxWalkGuard::eOnPath,
        [&](FbxObject* entered) {
            containers.push_back(entered);
            return Cursor{0, entered->GetSrcObjectCount(documents)};
        },
        [&](FbxObject* at, Cursor& cursor, FbxObject*& inner) {
            // Each step hands out the next document source until the count taken at entry runs
            // out.
            if (cursor.next >= cursor.count) return FbxWalkStep::eDone;
            inner = at->GetSrcObject(documents, cursor.next++);
            return FbxWalkStep::eNext;
        },
        [](FbxObject*) { return true; });
}

void Fbx7Writer::CollectDocuments(FbxArray<FbxDocument*>& list, FbxDocument* document)
{
    list.Clear();
    std::vector<FbxObject*> nested;
    // The once guard lists a document reachable by two paths only once.
    CollectNested(document, true, nested);
    // The cast holds because the walk starts at a document and follows only document sources.
    for (FbxObject* found : nested) list.Add(static_cast<FbxDocument*>(found));
}

bool Fbx7Writer::WriteDocumentsSection(FbxDocument* document)
{
    if (!document) return false;
    FbxArray<FbxDocument*> list;
    CollectDocuments(list, document);
    if (list.GetCount() == 0) return false;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteBanner(" Documents Description");
    fieldIO->FieldWriteBegin("Documents");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Count", list.GetCount());
    bool ok = true;
    // The first entry is the written document and the rest are sub-documents; the loop stops at
    // the first entry that fails.
    for (int i = 0; i < list.GetCount() && ok; ++i) ok = WriteDocumentEntry(list[i], i > 0);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    if (SectionFailed()) return false;
    return ok;
}

bool Fbx7Writer::WriteDocumentEntry(FbxDocument* document, bool isSubDocument)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("Document");
    fieldIO->FieldWriteLL(GetObjectId(document));
    fieldIO->FieldWriteS(document->GetName());
    fieldIO->FieldWriteS(document->GetRuntimeClassId().GetObjectTypeName(true));
    fieldIO->FieldWriteBlockBegin();
    ProgressStep(document);
    WriteProperties(document);
    if (document->Is(FbxScene::ClassId)) {
        FbxNode* root = static_cast<FbxScene*>(document)->GetRootNode();
        FbxScene* written = mImpl->mScene;
        // The written scene's root is numbered 0, as GetObjectId does; the root of any other scene
        // keeps its unique ID.
        fieldIO->FieldWriteNamedLL("RootNode", written && written->GetRootNode() == root ? 0 : GetObjectId(root));
    }
    // The written document's info already went into the header, so only sub-documents write theirs
    // here.
    if (isSubDocument && document->GetDocumentInfo()) WriteSceneInfo(document->GetDocumentInfo());
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return mStatus.GetCode() == FbxStatusSuccess;
}

void Fbx7Writer::WriteDocumentPath(FbxDocument* document)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    FbxArray<FbxDocument*> path;
    document->GetDocumentPathToRoot(path);
    fieldIO->FieldWriteBegin("DocumentPath");
    for (int i = 0; i < path.GetCount(); ++i) fieldIO->FieldWriteS(path[i]->GetNameWithoutNameSpace());
    fieldIO->FieldWriteEnd();
}

bool Fbx7Writer::WriteReferences(FbxDocument* document, Fbx7ReferenceTable& table)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteBanner(" Document References");
    fieldIO->FieldWriteBegin("References");
    fieldIO->FieldWriteBlockBegin();

    FbxArray<FbxDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    // The search went over every source of the document.
    if (PollCancel(static_cast<uint64_t>(document->GetSrcObjectCount()))) return false;
    for (int i = 0; i < referenced.GetCount(); ++i) {
        FbxDocument* source = referenced[i];
        FbxDocumentInfo* info = source->GetDocumentInfo();
        const FbxString url = info ? info->LastSavedUrl.Get() : FbxString();
        // A referenced document without a last-saved URL gets no FilePathUrl entry, but the second
        // loop still lists the objects that reference it.
        if (url.IsEmpty()) continue;
        const FbxString full = FbxPathFull(url.Buffer());
        fieldIO->FieldWriteBegin("FilePathUrl");
        // The path is written relative to the file being written.
        fieldIO->FieldWriteS(fieldIO->GetRelativeFileName(full.Buffer()));
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedS("ObjectType", source->Is(FbxLibrary::ClassId)
                                                    ? "Library"
                                                    : source->GetRuntimeClassId().GetObjectTypeName(true));
        WriteDocumentPath(source);
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }

    int number = 0;
    for (int i = 0; i < referenced.GetCount(); ++i) {
        FbxDocument* source = referenced[i];
        FbxArray<FbxDocument*> path;
        source->GetDocumentPathToRoot(path);
        // A source is internal when the written document lies on its path to the root. Internal
        // references carry the object's ID; external ones carry only the prefixed name.
        const bool internal = path.Find(document) >= 0;
        FbxArray<FbxObject*> objects;
        document->GetReferencingObjects(source, objects);
        if (PollCancel(static_cast<uint64_t>(document->GetSrcObjectCount()))) return false;
        for (int j = 0; j < objects.GetCount(); ++j) {
            // Each referencing object counts as one unit.
            if (PollCancel()) return false;
            FbxObject* object = objects[j];
            FbxString name("Reference_");
            // Numbering runs across all sources, starting at 1: "Reference_1", "Reference_2", and
            // so on.
            name += ++number;
            // The table keeps each name with its object so that later sections can find it.
            table.Add(object, name);
            fieldIO->FieldWriteBegin("Reference");
            fieldIO->FieldWriteS(name);
            fieldIO->FieldWriteS(internal ? "Internal" : "External");
            fieldIO->FieldWriteBlockBegin();
            fieldIO->FieldWriteBegin("Object");
            if (internal) fieldIO->FieldWriteLL(GetObjectId(object));
            fieldIO->FieldWriteS(object->GetNameWithClassPrefix());
            fieldIO->FieldWriteEnd();
            WriteDocumentPath(source);
            fieldIO->FieldWriteBlockEnd();
            fieldIO->FieldWriteEnd();
        }
    }

    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return !SectionFailed();
}
