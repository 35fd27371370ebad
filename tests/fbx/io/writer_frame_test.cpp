// The writer's frame around a document: root-node search and name check,
// plug-in notifications and events, the conversions for older versions,
// the externals collapse, and the state a failed write leaves behind.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxPlugin.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"
#include "platform/Library.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/FbxTestTempDir.h"
#include "tests/fixtures/SmallStack.h"

namespace writer_frame_test {

// Adds an exporter to the manager fixture. Writers are made from the registry for textFormat and
// tied to this exporter.
class WriterFrameTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxExporter::Create(manager, "");
        ASSERT_NE(exporter, nullptr);
        // The file name is never written: each Export below reinitializes the exporter on a stream
        // or on a real path.
        exporter->Initialize("unused.fbx", -1, nullptr);
    }

    Fbx7Writer* MakeWriter()
    {
        // The registry returns a base writer pointer, and the cast relies on textFormat producing
        // an Fbx7Writer. Callers delete the writer themselves.
        return static_cast<Fbx7Writer*>(registry->CreateWriter(*manager, exporter, textFormat));
    }

    FbxScene* MakeScene()
    {
        FbxScene* scene = FbxScene::Create(manager, "");
        scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
        return scene;
    }

    FbxNode* AddNode(FbxScene* scene, FbxNode* parent, const char* name)
    {
        // A null parent attaches the node under the scene's root node.
        FbxNode* node = FbxNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    // The text of a document written through the exporter on a stream.
    std::string Export(FbxDocument* document, bool expectOk = true)
    {
        MemoryStream stream;
        // Each call writes into its own fresh MemoryStream, so the returned bytes come from this
        // export only.
        exporter->InitializeOnStream(&stream, nullptr, textFormat, nullptr);
        EXPECT_EQ(exporter->Export(document), expectOk) << exporter->GetStatus().GetMessage().Buffer();
        return stream.Bytes();
    }

    FbxExporter* exporter = nullptr;
};

// FindRootNode walks down from the scene root through nodes that have exactly one child and
// returns the first marked node it meets. With only C marked it returns C; once B is marked too,
// it returns B, which comes first on the way down.
TEST_F(WriterFrameTest, TheRootNodeIsTheFirstSelectedOnlyChild)
{
    FbxScene* scene = MakeScene();
    Fbx7Writer* writer = MakeWriter();
    EXPECT_EQ(writer->FindRootNode(*scene), nullptr);
    FbxNode* a = AddNode(scene, nullptr, "A");
    FbxNode* b = AddNode(scene, a, "B");
    FbxNode* c = AddNode(scene, b, "C");
    EXPECT_EQ(writer->FindRootNode(*scene), nullptr);
    c->SetObjectFlags(FbxObject::eFlagMarked, true);
    EXPECT_EQ(writer->FindRootNode(*scene), c);
    b->SetObjectFlags(FbxObject::eFlagMarked, true);
    EXPECT_EQ(writer->FindRootNode(*scene), b);
    // The chain stops where a node has more than one child.
    AddNode(scene, a, "B2");
    // A second child under A ends the chain at A, so the marked B and C are no longer reached and
    // the result is null.
    EXPECT_EQ(writer->FindRootNode(*scene), nullptr);
    a->SetObjectFlags(FbxObject::eFlagMarked, true);
    EXPECT_EQ(writer->FindRootNode(*scene), a);
    // And it needs exactly one child under the scene's root.
    AddNode(scene, nullptr, "Second");
    EXPECT_EQ(writer->FindRootNode(*scene), nullptr);
    delete writer;
}

// CheckSpaceInNodeNameRecursive returns false if any name below the node holds a blank, tab or
// newline. It appends each such name to the text on its own line, indented by four spaces;
// underscores and dots pass.
TEST_F(WriterFrameTest, NamesWithBlanksAreListed)
{
    FbxScene* scene = MakeScene();
    Fbx7Writer* writer = MakeWriter();
    FbxNode* top = AddNode(scene, nullptr, "Top");
    FbxNode* middle = AddNode(scene, top, "Middle_Node");
    AddNode(scene, middle, "Leaf.1");
    FbxString text("before");
    EXPECT_TRUE(writer->CheckSpaceInNodeNameRecursive(scene->GetRootNode(), text));
    EXPECT_STREQ(text.Buffer(), "before");

    AddNode(scene, top, "with blank");
    AddNode(scene, middle, "with\ttab");
    AddNode(scene, middle, "with\nfeed");
    EXPECT_FALSE(writer->CheckSpaceInNodeNameRecursive(scene->GetRootNode(), text));
    // The order is tab, feed, blank because the walk goes depth first: Middle's children are
    // listed before Top's later child.
    EXPECT_STREQ(text.Buffer(), "before\n    with\ttab\n    with\nfeed\n    with blank");
    delete writer;
}

// SetDefaultWriteOptions turns embedding, the externals collapse and array compression back on,
// even though all three were cleared beforehand, and fills the skipped-property list.
TEST_F(WriterFrameTest, DefaultWriteOptionsEmbedAndSkipThreeProperties)
{
    FbxIOSettings* settings = exporter->GetIOSettings();
    ASSERT_NE(settings, nullptr);
    for (const char* path : {"Export|AdvOptGrp|Fbx|EMBEDDED", "Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS",
                             "Export|AdvOptGrp|Fbx|Compress_Arrays"})
        settings->SetBoolOption(path, false);
    Fbx7Writer* writer = MakeWriter();
    ASSERT_EQ(writer->GetIOSettings(), settings);
    // Twice: the list is replaced, not extended.
    writer->SetDefaultWriteOptions();
    writer->SetDefaultWriteOptions();
    for (const char* path : {"Export|AdvOptGrp|Fbx|EMBEDDED", "Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS",
                             "Export|AdvOptGrp|Fbx|Compress_Arrays"})
        EXPECT_TRUE(settings->GetBoolOption(path, false)) << path;
    FbxProperty skipped = settings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
    std::vector<std::string> children;
    for (FbxProperty child = skipped.GetChild(); child.IsValid(); child = child.GetSibling())
        children.push_back(std::string(child.GetName().Buffer()) + "=" + child.GetString().Buffer());
    // The children are named #0 to #2 and hold the three skipped property names in order.
    EXPECT_EQ(children, (std::vector<std::string>{"#0=thumbnail", "#1=DescAbsoluteURL", "#2=DescRelativeURL"}));
    delete writer;
}

// ---------------------------------------------------------------- plug-ins

class WriterPluginTest : public WriterFrameTest
{
protected:
    // Loads the test plug-in built next to the executable and finds its exported log buffer, where
    // it records one letter per call. The initial TakeLog clears whatever loading recorded.
    void SetUp() override
    {
        WriterFrameTest::SetUp();
        const std::string path = VELDRUN::Platform::ExecutableFolder() + "/veldrun_test_export_plugin.so";
        ASSERT_TRUE(manager->LoadPlugin(path.c_str()));
        ASSERT_EQ(manager->GetLoadedPluginCount(), 1);
        FbxArray<FbxPlugin*> plugins;
        manager->GetLoadedPlugins(plugins);
        log = static_cast<char*>(dlsym(plugins[0]->GetModuleHandle(), "veldrun_export_plugin_log"));
        ASSERT_NE(log, nullptr);
        TakeLog();
    }
    std::string TakeLog()
    {
        std::string text(log);
        // Clears a fixed 64 bytes of the plug-in's log, so later reads see only new letters.
        std::memset(log, 0, 64);
        return text;
    }
    char* log = nullptr;
};

// P and Q are the events, B and E the begin and end notifications, and W the parameter write
// between them.
TEST_F(WriterPluginTest, PlugInsHearAroundEveryWrite)
{
    // A scene: events around the begin and end notifications, and the
    // parameters written between them.
    Export(MakeScene());
    EXPECT_EQ(TakeLog(), "PBWEQ");
    // A document that is not a scene: only the events.
    Export(FbxDocument::Create(manager, "Doc"));
    EXPECT_EQ(TakeLog(), "PQ");
    // Nothing for a null document or a status already in error.
    Fbx7Writer* writer = MakeWriter();
    MemoryStream stream;
    ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
    // Write fails on a null document, and the status it leaves in error makes the following Write
    // with a real scene fail too, without any notification.
    EXPECT_FALSE(writer->Write(nullptr));
    EXPECT_FALSE(writer->Write(MakeScene()));
    EXPECT_EQ(TakeLog(), "");
    delete writer;
}

TEST_F(WriterPluginTest, EachPlugInWritesItsParameters)
{
    Fbx7Writer* writer = MakeWriter();
    MemoryStream stream;
    ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
    // Ids are handed out in order: the parameter object takes the one after
    // this probe's.
    FbxObject* probe = FbxObject::Create(manager, "probe");
    const uint64_t id = probe->GetUniqueID() + 1;
    probe->Destroy();
    const int objects = manager->GetObjectCount();
    // With true, the header carries the parameter object's id; with false, the id is left out, as
    // the two searched headers show.
    writer->WritePluginParameters(*writer->GetFieldIO(), true);
    EXPECT_EQ(TakeLog(), "W");
    const std::string expected = "PluginParameters: " + std::to_string(id) + ", \"ExportPlugin\", \"2.0\" {\n";
    EXPECT_NE(stream.Bytes().find(expected), std::string::npos) << stream.Bytes();
    // The parameter object lives only for the block.
    EXPECT_EQ(manager->GetObjectCount(), objects);
    writer->WritePluginParameters(*writer->GetFieldIO(), false);
    EXPECT_NE(stream.Bytes().find("PluginParameters: \"ExportPlugin\", \"2.0\" {\n"), std::string::npos);
    delete writer;
}

TEST_F(WriterPluginTest, AWrittenSceneHoldsAndCountsOneParameterObjectPerPlugIn)
{
    FbxScene* scene = MakeScene();
    AddNode(scene, nullptr, "A");
    const std::string text = Export(scene);
    EXPECT_EQ(TakeLog(), "PBWEQ");

    // Definitions: the total is the sum of the type counts, the plug-in
    // parameters last among them.
    const size_t definitions = text.find("\nDefinitions:  {\n");
    const size_t objects = text.find("\nObjects:  {\n");
    ASSERT_NE(definitions, std::string::npos);
    ASSERT_NE(objects, std::string::npos);
    // Only the Definitions text, up to where Objects begins, is scanned.
    const std::string section = text.substr(definitions, objects - definitions);
    int total = -1, sum = 0;
    std::string lastType;
    size_t at = 0;
    // Each step takes the line after the next newline. One tab starts the total count, two tabs a
    // per-type count, and the last ObjectType line seen becomes the last type.
    while ((at = section.find('\n', at)) != std::string::npos) {
        const size_t end = section.find('\n', ++at);
        const std::string line = section.substr(at, end - at);
        if (line.rfind("\tCount: ", 0) == 0) total = std::stoi(line.substr(8));
        if (line.rfind("\t\tCount: ", 0) == 0) sum += std::stoi(line.substr(9));
        if (line.rfind("\tObjectType: ", 0) == 0) lastType = line;
    }
    EXPECT_EQ(total, sum);
    EXPECT_EQ(lastType, "\tObjectType: \"PluginParameters\" {");
    EXPECT_NE(section.find("\tObjectType: \"PluginParameters\" {\n\t\tCount: 1\n\t}\n"), std::string::npos);
    // Objects: the parameter object comes first.
    const std::string head = "\nObjects:  {\n\tPluginParameters: ";
    EXPECT_EQ(text.compare(objects, head.size(), head), 0) << text.substr(objects, 80);

    // A document that is not a scene writes no parameter object and so
    // announces none.
    const std::string document = Export(FbxDocument::Create(manager, "Doc"));
    EXPECT_EQ(document.find("PluginParameters"), std::string::npos);
    TakeLog();
}

// ---------------------------------------------------------------- older versions

TEST_F(WriterFrameTest, OlderVersionsHideWhatTheyCannotHoldForTheWriteOnly)
{
    FbxScene* scene = MakeScene();
    FbxNode* a = AddNode(scene, nullptr, "A");
    FbxNode* b = AddNode(scene, a, "B");
    // Already not savable before: stays so and is not recorded.
    b->FindProperty("Visibility Inheritance").ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    FbxMesh* mesh = FbxMesh::Create(scene, "Mesh");
    FbxBlendShape* blendShape = FbxBlendShape::Create(scene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Channel");
    FbxShape* shape = FbxShape::Create(scene, "Shape");
    ASSERT_GE(mesh->AddDeformer(blendShape), 0);
    ASSERT_TRUE(blendShape->AddBlendShapeChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));
    shape->SetObjectFlags(FbxObject::eFlagSavable, false);

    auto visibilityHidden = [](FbxNode* node) {
        return node->FindProperty("Visibility Inheritance").GetFlag(FbxPropertyFlags::eNotSavable);
    };
    struct Case
    {
        const char* version;
        bool legacy;
    };
    for (const Case& c : {Case{"FBX201100", true}, Case{"FBX201000", true}, Case{"FBX201200", false},
                          Case{"FBX201400", false}, Case{"nonsense", false}, Case{"", false}}) {
        Fbx7Writer* writer = MakeWriter();
        // FBX201100 and FBX201000 count as legacy; FBX201200, FBX201400, an unknown string and the
        // empty string do not.
        writer->SetFileExportVersion(c.version);
        // For a legacy version, PreprocessScene marks Visibility Inheritance not savable on nodes
        // where it was savable and records each one so PostprocessScene can undo it. It also
        // clears the savable flag of the blend shape and its channel, but not of the mesh.
        writer->PreprocessScene(*scene);
        EXPECT_EQ(visibilityHidden(a), c.legacy) << c.version;
        EXPECT_TRUE(visibilityHidden(b)) << c.version;
        // A and the scene's root node.
        EXPECT_EQ(writer->GetHiddenPropertyCount(), c.legacy ? 2 : 0) << c.version;
        EXPECT_EQ(blendShape->GetObjectFlags(FbxObject::eFlagSavable), !c.legacy) << c.version;
        EXPECT_EQ(channel->GetObjectFlags(FbxObject::eFlagSavable), !c.legacy) << c.version;
        EXPECT_TRUE(mesh->GetObjectFlags(FbxObject::eFlagSavable)) << c.version;
        writer->PostprocessScene(*scene);
        EXPECT_FALSE(visibilityHidden(a)) << c.version;
        EXPECT_TRUE(visibilityHidden(b)) << c.version;
        EXPECT_EQ(writer->GetHiddenPropertyCount(), 0);
        EXPECT_TRUE(blendShape->GetObjectFlags(FbxObject::eFlagSavable)) << c.version;
        EXPECT_TRUE(channel->GetObjectFlags(FbxObject::eFlagSavable)) << c.version;
        // The shape was unsavable before preprocessing and stays so: PostprocessScene restores
        // only what PreprocessScene changed.
        EXPECT_FALSE(shape->GetObjectFlags(FbxObject::eFlagSavable)) << c.version;
        delete writer;
    }
}

// ---------------------------------------------------------------- externals

// What a failed or finished write must give back: where every object lives,
// the order of the scene's sources, the flags, the locale and the folder.
struct WriterFrameSnapshot
{
    std::vector<FbxObject*> sources;
    std::vector<FbxDocument*> documents;
    std::vector<uint32_t> flags;
    std::string locale;
    std::string folder;

    // Records the scene's sources in order, each manager object's document and flag word by index,
    // the current locale and the working folder. Equality therefore also needs the manager's
    // object list to keep the same order and length.
    static WriterFrameSnapshot Take(FbxManager* manager, FbxScene* scene)
    {
        WriterFrameSnapshot s;
        for (int i = 0; i < scene->GetSrcObjectCount(); ++i) s.sources.push_back(scene->GetSrcObject(i));
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            s.documents.push_back(manager->GetObject(i)->GetDocument());
            s.flags.push_back(manager->GetObject(i)->GetObjectFlagsWord());
        }
        s.locale = std::setlocale(LC_ALL, nullptr);
        char buffer[4096];
        // A working folder that cannot be read is recorded as empty.
        s.folder = getcwd(buffer, sizeof buffer) ? buffer : "";
        return s;
    }
    bool operator==(const WriterFrameSnapshot& o) const
    {
        return sources == o.sources && documents == o.documents && flags == o.flags && locale == o.locale &&
               folder == o.folder;
    }
};

// With nothing outside the scene, no Externals document is written, the document count is 1, and
// the export changes nothing the snapshot records.
TEST_F(WriterFrameTest, WithoutForeignObjectsTheCollapseLeavesNoTrace)
{
    FbxScene* scene = MakeScene();
    AddNode(scene, nullptr, "A");
    const WriterFrameSnapshot before = WriterFrameSnapshot::Take(manager, scene);
    const std::string text = Export(scene);
    EXPECT_EQ(text.find("Externals"), std::string::npos);
    EXPECT_NE(text.find("\tCount: 1\n"), std::string::npos);
    EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == before);
}

TEST_F(WriterFrameTest, ImplementationsOfForeignObjectsTravelWithThem)
{
    FbxDocument* library = FbxDocument::Create(manager, "Library");
    FbxDocument* shaders = FbxDocument::Create(manager, "Shaders");
    FbxNode* original = FbxNode::Create(library, "Original");
    FbxObject* implementation =
        manager->CreateObject(FbxManager::FindClass("FbxImplementation"), "Shading", shaders);
    ASSERT_NE(implementation, nullptr);
    // Connecting the implementation as a source of Original makes it one of Original's
    // implementations, so it moves inside together with Original.
    original->ConnectSrcObject(implementation);
    ASSERT_EQ(original->GetImplementationCount(), 1);
    // A linked destination in that same document is no implementation: it
    // stays outside and is not written.
    FbxNode* linked = FbxNode::Create(shaders, "Linked");
    linked->ConnectSrcObject(original);
    ASSERT_TRUE(original->SetLinkedDstObject(linked));
    FbxScene* scene = MakeScene();
    // The scene's instance references Original in Library, which makes Library foreign to the
    // scene and triggers the collapse.
    ASSERT_NE(manager->CreateObject(FbxNode::ClassId, "Instance", scene, original), nullptr);

    const std::string text = Export(scene);
    // Written inside the file, once, and connected to the original.
    const std::string header = "\tImplementation: " + std::to_string(implementation->GetUniqueID()) +
                               ", \"Implementation::Shading\", \"\"";
    const size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << text;
    // A second search starting just past the first match must find nothing: the implementation is
    // written exactly once.
    EXPECT_EQ(text.find(header, at + 1), std::string::npos);
    EXPECT_NE(text.find("C: \"OO\"," + std::to_string(implementation->GetUniqueID()) + "," +
                        std::to_string(original->GetUniqueID()) + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\tModel: " + std::to_string(linked->GetUniqueID())), std::string::npos) << text;
    // And back home afterwards.
    EXPECT_EQ(implementation->GetDocument(), shaders);
    EXPECT_EQ(original->GetDocument(), library);
    EXPECT_EQ(linked->GetDocument(), shaders);
}

TEST_F(WriterFrameTest, ForeignObjectsAreWrittenInsideAndGoBackAfterwards)
{
    FbxDocument* library = FbxDocument::Create(manager, "Library");
    FbxNode* original = FbxNode::Create(library, "Original");
    FbxScene* scene = MakeScene();
    // Two instances reach the original twice.
    for (const char* name : {"First", "Second"}) {
        FbxObject* instance = manager->CreateObject(FbxNode::ClassId, name, scene, original);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetReferenceObject(), original);
    }
    const WriterFrameSnapshot before = WriterFrameSnapshot::Take(manager, scene);
    const std::string text = Export(scene);
    // The scene, "Externals" and the copy of "Library" inside it.
    EXPECT_NE(text.find("\tCount: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Externals\", \"Document\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Library\", \"Document\""), std::string::npos) << text;
    // Inside the written file the original is named by its id.
    const std::string reference = "\tReference: \"Reference_1\", \"Internal\" {\n\t\tObject: " +
                                  std::to_string(original->GetUniqueID()) + ", \"Model::Original\"\n" +
                                  "\t\tDocumentPath: \"\", \"Externals\", \"Library\"\n\t}\n";
    // With the collapse, the reference is Internal and names Original by id, with a document path
    // through Externals to Library. Both instances share Reference_1, so no Reference_2 appears.
    EXPECT_NE(text.find(reference), std::string::npos) << text;
    EXPECT_EQ(text.find("Reference_2"), std::string::npos);
    EXPECT_EQ(original->GetDocument(), library);
    EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == before);

    // Without the collapse the original stays outside: named by its
    // library's file and its name only.
    FbxDocumentInfo* libraryInfo = FbxDocumentInfo::Create(manager, "LibraryInfo");
    library->SetDocumentInfo(libraryInfo);
    // Giving the library a saved URL lets the uncollapsed write name it as an external file; the
    // count of 1 shows that only the scene is written.
    libraryInfo->LastSavedUrl.Set("/models/library.fbx");
    exporter->GetIOSettings()->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", false);
    const std::string apart = Export(scene);
    exporter->GetIOSettings()->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
    EXPECT_NE(apart.find("\tCount: 1\n"), std::string::npos) << apart;
    // (The path is made relative to the folder of the file written.)
    EXPECT_NE(apart.find("models/library.fbx\" {\n\t\tObjectType: \"Document\"\n\t\tDocumentPath: \"Library\"\n"),
              std::string::npos)
        << apart;
    EXPECT_NE(apart.find("\tReference: \"Reference_1\", \"External\" {\n\t\tObject: \"Model::Original\"\n"),
              std::string::npos)
        << apart;
    // The URL is cleared before the snapshot that the failing writes are compared against.
    libraryInfo->LastSavedUrl.Set("");
    const WriterFrameSnapshot beforeFailures = WriterFrameSnapshot::Take(manager, scene);

    // A write that fails midway gives everything back as well.
    for (size_t cut : {size_t(100), size_t(1500), text.size() - 50}) {
        MemoryStream stream;
        stream.FailAfter(cut);
        exporter->InitializeOnStream(&stream, nullptr, textFormat, nullptr);
        EXPECT_FALSE(exporter->Export(scene)) << cut;
        EXPECT_FALSE(exporter->GetStatus().GetMessage().IsEmpty());
        EXPECT_EQ(original->GetDocument(), library) << cut;
        EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == beforeFailures) << cut;
    }
}

TEST_F(WriterFrameTest, AnInstanceOfAnObjectInNoDocumentFailsTheWriteAndKeepsTheOldFile)
{
    // An original that lies in no document has no copy to be written in:
    // writing the instance as a plain model would drop the instancing.
    struct Case
    {
        const char* name;
        bool inSubDocument;
    };
    const Case cases[] = {{"instance in the scene", false}, {"instance in a document of the scene", true}};
    for (const Case& c : cases) {
        FbxTestTempDir folder;
        ASSERT_TRUE(folder.Valid());
        const std::string target = folder / "kept.fbx";
        // The target holds known bytes, so the test can see that a failed export neither replaces
        // it nor leaves another file beside it.
        std::ofstream(target, std::ios::binary) << "old file";
        FbxNode* original = FbxNode::Create(manager, "Original");
        ASSERT_EQ(original->GetDocument(), nullptr);
        FbxScene* scene = MakeScene();
        FbxObject* holder = scene;
        if (c.inSubDocument) holder = FbxDocument::Create(scene, "Inner");
        FbxObject* instance = manager->CreateObject(FbxNode::ClassId, "Instance", holder, original);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetReferenceObject(), original);
        const WriterFrameSnapshot before = WriterFrameSnapshot::Take(manager, scene);

        ASSERT_TRUE(exporter->Initialize(target.c_str(), textFormat, nullptr)) << c.name;
        EXPECT_FALSE(exporter->Export(scene)) << c.name;
        EXPECT_FALSE(exporter->GetStatus().GetMessage().IsEmpty()) << c.name;
        std::ifstream kept(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old file") << c.name;
        // Exactly one entry remains in the folder: the old file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << c.name;
        EXPECT_EQ(original->GetDocument(), nullptr) << c.name;
        EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == before) << c.name;
    }
}

TEST_F(WriterFrameTest, AForeignChainOfAnyDepthIsCollapsedAndGivenBack)
{
    // Deeper than any call stack would hold one frame per object. The links
    // between the two nodes are moved but not written, to keep the file small.
    constexpr int depth = 80000;
    FbxDocument* library = FbxDocument::Create(manager, "Library");
    FbxNode* top = FbxNode::Create(library, "Top");
    FbxObject* last = top;
    // The loop creates depth-2 links. With Top and Deepest that makes depth sources of Library,
    // which is checked after the write.
    for (int i = 2; i < depth; ++i) {
        FbxObject* next = manager->CreateObject(FbxObject::ClassId, "Link", library);
        ASSERT_NE(next, nullptr);
        // The links are not savable, so of the whole chain only the two nodes can appear in the
        // file.
        next->SetObjectFlags(FbxObject::eFlagSavable, false);
        ASSERT_TRUE(last->ConnectSrcObject(next));
        last = next;
    }
    FbxNode* deepest = FbxNode::Create(library, "Deepest");
    ASSERT_TRUE(last->ConnectSrcObject(deepest));
    FbxScene* scene = MakeScene();
    ASSERT_NE(manager->CreateObject(FbxNode::ClassId, "Instance", scene, top), nullptr);

    const WriterFrameSnapshot before = WriterFrameSnapshot::Take(manager, scene);
    const std::string text = Export(scene);
    // The deepest went inside for the write, and everything came back.
    EXPECT_NE(text.find("\tModel: " + std::to_string(deepest->GetUniqueID()) + ", \"Model::Deepest\""),
              std::string::npos);
    EXPECT_EQ(deepest->GetDocument(), library);
    EXPECT_EQ(library->GetSrcObjectCount(), depth);
    EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == before);
}

// Documents nested deeper than a small stack holds one frame per document:
// a library instanced from its bottom, and a scene holding its instance at
// the bottom of its own nest, collapsed and not. The write runs on a small
// stack so that a modest nest shows a walk taking a call per level.
TEST_F(WriterFrameTest, DocumentsNestedBeyondTheCallStackAreWritten)
{
    // 2000 nested documents on a 128 KB stack leave about 65 bytes per level, too little for one
    // recursive call per document.
    constexpr size_t stackBytes = 128 * 1024;
    constexpr int depth = 2000;
    struct Case
    {
        const char* name;
        int libraryDepth;
        int sceneDepth;
        bool collapse;
    };
    const Case cases[] = {
        {"deep library", depth, 0, true},
        {"deep scene, collapsed", 0, depth, true},
        {"deep scene, apart", 0, depth, false},
    };
    FbxIOSettings* settings = exporter->GetIOSettings();
    for (const Case& c : cases) {
        FbxDocument* library = FbxDocument::Create(manager, "Library");
        // Each step nests a new document inside the previous one, so Original ends up libraryDepth
        // levels down.
        for (int i = 0; i < c.libraryDepth; ++i) library = FbxDocument::Create(library, "Inner");
        FbxNode* original = FbxNode::Create(library, "Original");
        FbxScene* scene = MakeScene();
        FbxDocument* holder = scene;
        for (int i = 0; i < c.sceneDepth; ++i) holder = FbxDocument::Create(holder, "Inner");
        FbxObject* instance = manager->CreateObject(FbxNode::ClassId, "Instance", holder, original);
        ASSERT_NE(instance, nullptr) << c.name;
        const WriterFrameSnapshot before = WriterFrameSnapshot::Take(manager, scene);

        FbxTestTempDir folder;
        const std::string target = folder / "deep.fbx";
        settings->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", c.collapse);
        ASSERT_TRUE(exporter->Initialize(target.c_str(), textFormat, settings)) << c.name;
        bool written = false;
        ASSERT_TRUE(RunOnSmallStack(stackBytes, [&] { written = exporter->Export(scene); })) << c.name;
        // The collapse option is set back to true before the assertions below, so a failure cannot
        // leave it off for later cases.
        settings->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
        ASSERT_TRUE(written) << c.name << ": " << exporter->GetStatus().GetMessage().Buffer();
        std::ifstream file(target, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(file), {});
        // The instance is written as one; the original is written inside
        // the file only when collapsed.
        const std::string header = "\tModel: " + std::to_string(instance->GetUniqueID()) + ", \"Model::Instance\"";
        EXPECT_NE(text.find(header), std::string::npos) << c.name;
        EXPECT_NE(text.find("\tReference: \"Reference_1\""), std::string::npos) << c.name;
        const bool originalWritten =
            text.find("\tModel: " + std::to_string(original->GetUniqueID())) != std::string::npos;
        EXPECT_EQ(originalWritten, c.collapse) << c.name;
        EXPECT_EQ(original->GetDocument(), library) << c.name;
        EXPECT_TRUE(WriterFrameSnapshot::Take(manager, scene) == before) << c.name;
    }
}

// The password comes only from the option tree and is kept only by
// encrypted files, as a hash behind the cipher: plain files export without it.
TEST_F(WriterFrameTest, APasswordOptionIsKeptOnlyByEncryptedFiles)
{
    FbxIOSettings* settings = exporter->GetIOSettings();
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true);
    // The password is set only through the option tree. No format may write it or a NodeId, and
    // only the encrypted output hides the node name "Bone".
    settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", "secret");
    struct Case
    {
        const char* format;
        bool encrypted;
    } cases[] = {{"FBX ascii (*.fbx)", false}, {"FBX binary (*.fbx)", false}, {"FBX encrypted (*.fbx)", true}};
    for (const Case& c : cases) {
        FbxScene* scene = MakeScene();
        AddNode(scene, nullptr, "Bone");
        MemoryStream stream;
        int format = registry->FindWriterIDByDescription(c.format);
        ASSERT_GE(format, 0) << c.format;
        exporter->InitializeOnStream(&stream, nullptr, format, settings);
        EXPECT_TRUE(exporter->Export(scene)) << c.format << ": " << exporter->GetStatus().GetMessage().Buffer();
        EXPECT_FALSE(stream.Bytes().empty()) << c.format;
        EXPECT_EQ(stream.Bytes().find("NodeId"), std::string::npos) << c.format;
        EXPECT_EQ(stream.Bytes().find("secret"), std::string::npos) << c.format;
        EXPECT_EQ(stream.Bytes().find("Bone") == std::string::npos, c.encrypted) << c.format;
        if (c.encrypted) {
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            stream.Seek(0, 0);
            // The encrypted bytes are reopened as an FBX 7 project from the start. It must report
            // password protection and accept the same password, after which one Objects section is
            // found.
            ASSERT_TRUE(io.ProjectOpenOnStream(&stream, nullptr, nullptr, true)) << status.GetMessage().Buffer();
            EXPECT_TRUE(io.IsPasswordProtected());
            EXPECT_TRUE(io.AcceptPassword("secret"));
            EXPECT_EQ(io.FieldGetInstanceCount("Objects"), 1);
        }
        // Each format case builds its own scene and destroys it afterwards.
        scene->Destroy();
    }
}

}  // namespace writer_frame_test
