// One row per file-output operation that no other test runs: reader
// lookups of the registry, the memory stream's state, an enum option's
// items, and the create forms and file-format detection of the IO classes.
#include <gtest/gtest.h>

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/io/FbxImporter.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/Rows.h"

namespace io_rows_test {

using VELDRUN::Testing::RunRows;
using IORowsTest = FbxIOManagerTest;

// The DAE reader's id must be above 0, because id 0 is the FBX reader that the first row expects
// to be an FBX format.
TEST_F(IORowsTest, RegistryReaderRows)
{
    FbxIOPluginRegistry* r = registry;
    const int dae = r->FindReaderIDByExtension("dae");
    ASSERT_GT(dae, 0);
    // Each row pairs a label with a lambda of expectations; the lambdas capture r and dae by
    // reference.
    RunRows({
        {"IsFbxReaderFormat: the FBX reader", [&] { EXPECT_TRUE(r->IsFbxReaderFormat(0)); }},
        {"IsFbxReaderFormat: another reader", [&] { EXPECT_FALSE(r->IsFbxReaderFormat(dae)); }},
        {"IsFbxReaderFormat: no reader",
         [&] {
             // Both -1 and the format count fall just outside the valid ids 0 to count - 1, so
             // both must be refused.
             EXPECT_FALSE(r->IsFbxReaderFormat(-1));
             EXPECT_FALSE(r->IsFbxReaderFormat(r->GetReaderFormatCount()));
         }},
        {"IsInternalReaderFormat: every built-in reader",
         [&] {
             EXPECT_TRUE(r->IsInternalReaderFormat(0));
             // The last valid id is also built in, so the check spans the whole table and not just
             // its first entry.
             EXPECT_TRUE(r->IsInternalReaderFormat(r->GetReaderFormatCount() - 1));
         }},
        {"IsInternalReaderFormat: no reader", [&] { EXPECT_FALSE(r->IsInternalReaderFormat(r->GetReaderFormatCount())); }},
        {"FindReaderIDByDescription: the description's reader",
         [&] { EXPECT_EQ(r->FindReaderIDByDescription("Collada DAE (*.dae)"), dae); }},
        {"FindReaderIDByDescription: without regard to case",
         [&] { EXPECT_EQ(r->FindReaderIDByDescription("fbx (*.FBX)"), 0); }},
        {"FindReaderIDByDescription: none", [&] { EXPECT_EQ(r->FindReaderIDByDescription("Nothing (*.zzz)"), -1); }},
        {"GetWriterFormatExtension: the FBX writers", [&] { EXPECT_STREQ(r->GetWriterFormatExtension(1), "fbx"); }},
        {"GetWriterFormatExtension: another writer",
         [&] {
             // The DXF writer is found by its description first, so this row does not depend on
             // where DXF sits in the writer table.
             EXPECT_STREQ(r->GetWriterFormatExtension(r->FindWriterIDByDescription("AutoCAD DXF (*.dxf)")), "dxf");
         }},
        {"GetWriterFormatExtension: no writer",
         [&] { EXPECT_EQ(r->GetWriterFormatExtension(r->GetWriterFormatCount()), nullptr); }},
    });
}

TEST_F(IORowsTest, IOClassRows)
{
    // A plain object acts as the parent; each IO object created in it must show up as one of its
    // source connections.
    FbxObject* container = FbxObject::Create(manager, "container");
    RunRows({
        {"FbxImporter::Create in the manager and in a container",
         [&] {
             FbxImporter* importer = FbxImporter::Create(manager, "importer");
             ASSERT_NE(importer, nullptr);
             EXPECT_EQ(importer->GetClassId(), FbxImporter::ClassId);
             FbxImporter* inside = FbxImporter::Create(container, "inside");
             ASSERT_NE(inside, nullptr);
             EXPECT_TRUE(container->IsConnectedSrcObject(inside));
             // The cast picks the container form of Create, and a null container yields null
             // instead of a parentless importer.
             EXPECT_EQ(FbxImporter::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
         }},
        {"FbxExporter, FbxIOBase and FbxIOSettings in a container",
         [&] {
             // The exporter, base and settings classes all accept a container, and the loop checks
             // each one's connection by name.
             FbxObject* made[] = {FbxExporter::Create(container, "exporter"), FbxIOBase::Create(container, "base"),
                                  FbxIOSettings::Create(container, "settings")};
             for (FbxObject* object : made) {
                 ASSERT_NE(object, nullptr);
                 EXPECT_TRUE(container->IsConnectedSrcObject(object)) << object->GetName();
             }
         }},
        {"FbxIOBase::Initialize keeps the name and clears the status",
         [&] {
             FbxIOBase* base = FbxIOBase::Create(manager, "base");
             // An error is set first, so the later success code shows that Initialize cleared it,
             // not that it was never set.
             base->GetStatus().SetCode(FbxStatusUnknownError, "earlier");
             EXPECT_TRUE(base->Initialize("scene.dae"));
             EXPECT_STREQ(base->GetFileName().Buffer(), "scene.dae");
             EXPECT_EQ(base->GetStatus().GetCode(), FbxStatusSuccess);
             // A null name is accepted and leaves the stored file name empty.
             EXPECT_TRUE(base->Initialize(nullptr));
             EXPECT_STREQ(base->GetFileName().Buffer(), "");
         }},
        {"FbxIOBase::DetectReaderFileFormat goes by the extension, else the native reader",
         [&] {
             FbxIOBase* base = FbxIOBase::Create(manager, "base");
             // The extension is matched without regard to case: ".DAE" finds the "dae" reader, and
             // the folder part of the path is ignored.
             EXPECT_EQ(base->DetectReaderFileFormat("a/scene.DAE"), registry->FindReaderIDByExtension("dae"));
             // A name with no extension falls back to the registry's native reader.
             EXPECT_EQ(base->DetectReaderFileFormat("no-extension"), registry->GetNativeReaderFormat());
         }},
        {"FbxIOSettings::IsEnumItem names an item of an enum option, without regard to case",
         [&] {
             // The tree is named "IOSRoot", and the option paths below are written without that
             // root prefix.
             FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
             FbxProperty option = settings->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx");
             ASSERT_TRUE(option.IsValid());
             EXPECT_TRUE(FbxIOSettings::IsEnumItem(option, "ascii"));
             EXPECT_TRUE(FbxIOSettings::IsEnumItem(option, "ASCII"));
             EXPECT_FALSE(FbxIOSettings::IsEnumItem(option, "morse"));
         }},
    });
}

// A plain test with no fixture, because the memory stream needs no manager.
TEST(IOStreamRows, AMemoryStreamReportsItsStateAndNoFormat)
{
    unsigned char block[16] = {};
    // The stream wraps a zeroed 16-byte buffer and reports itself closed until Open is called.
    FbxMemoryStream stream(block, sizeof block);
    EXPECT_EQ(stream.GetState(), FbxStream::eClosed);
    // Open accepts a null argument for a memory stream.
    ASSERT_TRUE(stream.Open(nullptr));
    EXPECT_EQ(stream.GetState(), FbxStream::eOpen);
    EXPECT_TRUE(stream.Flush());
    // A memory stream is tied to no file format, so both ids report -1.
    EXPECT_EQ(stream.GetReaderID(), -1);
    EXPECT_EQ(stream.GetWriterID(), -1);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(stream.GetState(), FbxStream::eClosed);
}

}  // namespace io_rows_test
