// The option tree, the format registry and the writer base.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "fbx/base/FbxLibraryLoad.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOOptions.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "platform/Library.h"
#include "tests/fixtures/FbxManagerTest.h"

namespace {

// Each test runs against a manager from FbxManagerTest with the IO module, and gets a fresh option
// tree named "IOSRoot" in that manager.
class IOSettingsTest : public FbxManagerTest<FbxIOModule>
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because mManager is only ready after it.
        FbxManagerTest::SetUp();
        // A failed ASSERT ends SetUp here, so settings is never created on a null manager.
        ASSERT_NE(mManager, nullptr);
        settings = FbxIOSettings::Create(mManager, "IOSRoot");
        ASSERT_NE(settings, nullptr);
    }
    int ChildCount(const char* path) const
    {
        int n = 0;
        // The loop counts direct children only, by taking the first child and walking its siblings
        // until an invalid property comes back.
        for (FbxProperty c = settings->GetProperty(path).GetChild(); c.IsValid(); c = c.GetSibling()) ++n;
        return n;
    }

    FbxIOSettings* settings = nullptr;
};

TEST_F(IOSettingsTest, PathsAreCaseSensitiveAndTakeTheRootPrefix)
{
    // The root's own name resolves to the root property.
    EXPECT_EQ(settings->GetProperty("IOSRoot"), settings->RootProperty());
    const FbxProperty cache = settings->GetProperty("Export|AdvOptGrp|Cache|CacheSize");
    ASSERT_TRUE(cache.IsValid());
    // A leading "IOSRoot|" is optional, and both forms reach the same option.
    EXPECT_EQ(settings->GetProperty("IOSRoot|Export|AdvOptGrp|Cache|CacheSize"), cache);
    // A path that ends in "|" names nothing.
    EXPECT_FALSE(settings->GetProperty("IOSRoot|").IsValid());
    // Paths are matched with case, so the lower-case path is invalid and the getter falls back to
    // its default false.
    EXPECT_FALSE(settings->GetProperty("export|advoptgrp|fbx|animation").IsValid());
    EXPECT_FALSE(settings->GetBoolOption("export|advoptgrp|fbx|animation", false));
    // Setting an option that does not exist returns false, and reading it returns the caller's
    // default, here 77.
    EXPECT_FALSE(settings->SetBoolOption("Export|No|Such", true));
    EXPECT_EQ(settings->GetIntOption("Export|No|Such", 77), 77);
    // GetPropertyBelow resolves a path relative to the given group rather than to the root.
    EXPECT_EQ(FbxIOSettings::GetPropertyBelow(settings->GetProperty("Export|AdvOptGrp"), "Cache|CacheSize"), cache);
    EXPECT_TRUE(settings->RootProperty().GetFlag(FbxIOSettings::eGroup));
    // The tree object itself carries the system flag.
    EXPECT_TRUE(settings->GetObjectFlags(FbxObject::eFlagSystem));
}

TEST_F(IOSettingsTest, AFreshTreeHoldsEveryDefault)
{
    struct BoolRow { const char* path; bool value; };
    // Each row passes the opposite of its expected value as the fallback, so a missing option
    // cannot pass by chance; the ASSERT before it names the missing path.
    const BoolRow bools[] = {
        {"Export|AdvOptGrp|Fbx|Animation", true},       {"Export|AdvOptGrp|Fbx|EMBEDDED", false},
        {"Export|AdvOptGrp|Fbx|Password_Enable", false}, {"Export|AdvOptGrp|Fbx|Compress_Arrays", true},
        {"Export|AdvOptGrp|Fbx|Template", false},        {"Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true},
        {"Export|IncludeGrp|Animation", true},          {"Export|IncludeGrp|Animation|BakeComplexAnimation", false},
        {"Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", true},
    };
    for (const BoolRow& r : bools) {
        ASSERT_TRUE(settings->GetProperty(r.path).IsValid()) << r.path;
        EXPECT_EQ(settings->GetBoolOption(r.path, !r.value), r.value) << r.path;
    }
    struct IntRow { const char* path; int value; };
    const IntRow ints[] = {
        {"Export|AdvOptGrp|Fbx|Compress_Level", 1},
        {"Export|AdvOptGrp|Fbx|Compress_Minsize", 1024},
        {"Export|AdvOptGrp|Cache|CacheSize", 8},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 200},
        {"Export|PlugInGrp|PlugInUIWidth", 500},
        {"Export|AdvOptGrp|Fbx|AsciiFbx", 0},
    };
    // The fallback -5 is a value no row expects. The enum AsciiFbx reads through the int getter as
    // its chosen index, 0.
    for (const IntRow& r : ints) EXPECT_EQ(settings->GetIntOption(r.path, -5), r.value) << r.path;
    EXPECT_EQ(settings->GetDoubleOption(
                  "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterSamplingRate", 0),
              30.0);
    EXPECT_STREQ(settings->GetStringOption("Export|AdvOptGrp|Fbx|Password", "x").Buffer(), "");

    const FbxProperty language = settings->GetProperty("Export|PlugInGrp|UILIndex");
    // The language enum holds six items, starting with "ENU" and ending with "CHS".
    ASSERT_EQ(language.GetEnumCount(), 6);
    EXPECT_STREQ(language.GetEnumValue(0), "ENU");
    EXPECT_STREQ(language.GetEnumValue(5), "CHS");
    const FbxProperty precision = settings->GetProperty(
        "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec");
    ASSERT_TRUE(precision.IsValid());
    // The precision option is limited to the range 0 to 1 with a default of 0.00009, and the
    // comparisons are exact.
    EXPECT_EQ(precision.GetMinLimit(), 0.0);
    EXPECT_EQ(precision.GetMaxLimit(), 1.0);
    EXPECT_EQ(precision.GetDouble(), 0.00009);

    // Creation flags: hidden, not savable, disabled, groups.
    const FbxProperty cache = settings->GetProperty("Export|AdvOptGrp|Cache|CacheSize");
    // A hidden, unsavable option such as CacheSize is still not a group; the group flag marks
    // branches like Fbx.
    EXPECT_TRUE(cache.GetFlag(FbxIOSettings::eHidden));
    EXPECT_TRUE(cache.GetFlag(FbxIOSettings::eNotSavable));
    EXPECT_FALSE(cache.GetFlag(FbxIOSettings::eGroup));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Fbx").GetFlag(FbxIOSettings::eGroup));
    EXPECT_FALSE(settings->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx").GetFlag(FbxIOSettings::eHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Fbx|Model").GetFlag(FbxIOSettings::eHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|UnitsGrp|UnitsSelector").GetFlag(FbxIOSettings::eDisabled));
    // The string option's default is a fixed welcome text.
    EXPECT_STREQ(settings->GetStringOption("Export|FirstTimeRunNotice|FirstTimeRunNotice", "").Buffer(),
                 "*** Welcome! ***");

    // The FBX writers' filler runs once for the FBX 7 and once for the FBX 6
    // writers; the second run adds nothing.
    const int before = ChildCount("Export|AdvOptGrp|Fbx");
    // A fresh tree has 23 children under the Fbx group.
    EXPECT_EQ(before, 23);
    // Running the filler again leaves the count unchanged, so the filler adds only options that
    // are missing.
    FbxFillFbxExportOptions(settings);
    EXPECT_EQ(ChildCount("Export|AdvOptGrp|Fbx"), before);
}

TEST_F(IOSettingsTest, EnumChoices)
{
    const char* path = "Export|AdvOptGrp|Fbx|AsciiFbx";
    // SetEnumOption matches without regard to case, so "ascii" chooses "ASCII" at index 1.
    settings->SetEnumOption(path, "ascii");
    EXPECT_EQ(settings->GetEnumIndexOption(path, -1), 1);
    EXPECT_STREQ(settings->GetEnumOption(path, "none").Buffer(), "ASCII");
    // "Text" is not an item, so the choice stays at index 1.
    settings->SetEnumOption(path, "Text");
    EXPECT_EQ(settings->GetEnumIndexOption(path, -1), 1);
    // GetEnumItemIndex, unlike SetEnumOption, matches with case, so "ascii" gives -1.
    EXPECT_EQ(settings->GetEnumItemIndex(path, "ASCII"), 1);
    EXPECT_EQ(settings->GetEnumItemIndex(path, "ascii"), -1);

    // Index -1 leaves no item chosen, so GetEnumOption returns the caller's default.
    settings->SetEnumIndexOption(path, -1);
    EXPECT_STREQ(settings->GetEnumOption(path, "none").Buffer(), "none");

    // Removing another item keeps the choice index; removing the chosen one resets it.
    const char* languages = "Export|PlugInGrp|UILIndex";
    settings->SetEnumIndexOption(languages, 3);
    EXPECT_TRUE(settings->RemoveEnumItem(languages, "deu"));
    EXPECT_EQ(settings->GetEnumIndexOption(languages, -1), 3);
    // Index 3 now names "KOR", since the index was kept when another item was removed.
    EXPECT_STREQ(settings->GetEnumOption(languages, "").Buffer(), "KOR");
    EXPECT_TRUE(settings->RemoveEnumItem(languages, "KOR"));
    EXPECT_EQ(settings->GetEnumIndexOption(languages, -1), 0);
    // Removing an item that is not there returns false.
    EXPECT_FALSE(settings->RemoveEnumItem(languages, "XXX"));
    EXPECT_TRUE(settings->ClearEnumItems(languages));
    // Clearing leaves the enum with no items.
    EXPECT_EQ(settings->GetProperty(languages).GetEnumCount(), 0);
}

TEST_F(IOSettingsTest, InfoRecordsAndVisibility)
{
    const FbxProperty fbx = settings->GetProperty("Export|AdvOptGrp|Fbx");
    FbxIOSettingsInfo* info = settings->GetInfo(fbx);
    ASSERT_NE(info, nullptr);
    // The Fbx group's info record holds six labels, and the first is "FBX File Format".
    EXPECT_EQ(info->GetLabels().GetCount(), 6);
    EXPECT_STREQ(info->GetLabels().GetStringAt(0), "FBX File Format");

    // With an empty label, the option's own name becomes its first label.
    FbxProperty unnamed = settings->AddProperty(fbx, "NoLabel", FbxManager::FindDataType("Bool"), "", nullptr);
    EXPECT_STREQ(settings->GetInfo(unnamed)->GetLabels().GetStringAt(0), "NoLabel");

    // The first call hides both the group and its child. The second call clears hidden on the
    // group only, and the child stays hidden.
    FbxIOSettings::SetVisible(fbx, true, false);
    EXPECT_TRUE(fbx.GetFlag(FbxIOSettings::eHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx").GetFlag(FbxIOSettings::eHidden));
    FbxIOSettings::SetVisible(fbx, false, true);
    EXPECT_FALSE(fbx.GetFlag(FbxIOSettings::eHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx").GetFlag(FbxIOSettings::eHidden));
    // SetFlag by path returns true when the option is found and false for a missing path.
    EXPECT_TRUE(settings->SetFlag("Export|AdvOptGrp|Fbx|Model", FbxIOSettings::eDisabled, true));
    EXPECT_FALSE(settings->SetFlag("Export|Nope", FbxIOSettings::eDisabled, true));
}

TEST_F(IOSettingsTest, TwoTreesLiveAndDieIndependently)
{
    FbxIOSettings* second = FbxIOSettings::Create(mManager, "Second");
    ASSERT_NE(second, nullptr);
    // A value set in the second tree leaves the first tree's default of 1 unchanged.
    EXPECT_TRUE(second->SetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 9));
    EXPECT_EQ(settings->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 0), 1);
    EXPECT_NE(second->GetInfo(second->GetProperty("Export|AdvOptGrp|Fbx")), nullptr);
    // Destroying the first tree leaves the second tree's values and info records intact.
    settings->Destroy();
    // The pointer is cleared, so nothing later in the test touches the destroyed tree.
    settings = nullptr;
    EXPECT_EQ(second->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 0), 9);
    EXPECT_NE(second->GetInfo(second->GetProperty("Export|AdvOptGrp|Fbx")), nullptr);
}

TEST_F(IOSettingsTest, RegistryOrderAndLookups)
{
    FbxIOPluginRegistry* r = mManager->GetIOPluginRegistry();
    ASSERT_NE(r, nullptr);
    // The built-in table holds 15 readers and 17 writers, and the native reader and the default
    // writer are both at 0.
    EXPECT_EQ(r->GetReaderFormatCount(), 15);
    ASSERT_EQ(r->GetWriterFormatCount(), 17);
    EXPECT_EQ(r->GetNativeReaderFormat(), 0);
    EXPECT_EQ(r->GetDefaultWriterFormat(), 0);
    // The expected writer descriptions are listed in table order; the first six are the FBX
    // writers, which the loop checks with i < 6.
    const char* writers[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)",
                             "FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)", "FBX 6.0 encrypted (*.fbx)",
                             "AutoCAD DXF (*.dxf)", "Alias OBJ (*.obj)", "Collada DAE (*.dae)",
                             "Biovision BVH (*.bvh)", "Motion Analysis HTR (*.htr)", "Motion Analysis TRC (*.trc)",
                             "Acclaim ASF (*.asf)", "Acclaim AMC (*.amc)", "Vicon C3D (*.c3d)",
                             "Adaptive Optics AOA (*.aoa)", "Superfluo MCD (*.mcd)"};
    for (int i = 0; i < 17; ++i) {
        EXPECT_STREQ(r->GetWriterFormatDescription(i), writers[i]) << i;
        EXPECT_TRUE(r->IsInternalWriterFormat(i));
        EXPECT_EQ(r->IsFbxWriterFormat(i), i < 6) << i;
    }
    // Reader 14 is the last built-in one, with extension "zip".
    EXPECT_STREQ(r->GetReaderFormatExtension(14), "zip");
    EXPECT_STREQ(r->GetReaderFormatDescription(0), "FBX (*.fbx)");
    // An out-of-range id, either 17 or -1, gives null for the description and for the version
    // list.
    EXPECT_EQ(r->GetWriterFormatDescription(17), nullptr);
    EXPECT_EQ(r->GetWritableVersions(-1), nullptr);

    EXPECT_EQ(r->FindWriterIDByDescription("FBX ascii (*.fbx)"), 1);
    // Descriptions and extensions are matched without regard to case.
    EXPECT_EQ(r->FindWriterIDByDescription("fbx 6.0 ASCII (*.fbx)"), 4);
    EXPECT_EQ(r->FindWriterIDByExtension("FBX"), 0);
    EXPECT_EQ(r->FindReaderIDByExtension("FBX"), 0);
    EXPECT_EQ(r->FindWriterIDByFileName("out/model.FBX"), 0);
    // The only dot here is in the folder name and the file itself has no extension, so no writer
    // is found.
    EXPECT_EQ(r->FindWriterIDByFileName("out.d/model"), -1);
    EXPECT_EQ(r->FindReaderIDByFileName("noextension"), -1);
    EXPECT_EQ(r->FindReaderIDByFileName("a.DAE"), 4);

    // The version list ends with a null entry: FBX ascii lists four versions and FBX 6.0 ascii
    // lists three.
    const char* const* v7 = r->GetWritableVersions(1);
    ASSERT_NE(v7, nullptr);
    EXPECT_STREQ(v7[0], "FBX201400");
    EXPECT_STREQ(v7[3], "FBX201100");
    EXPECT_EQ(v7[4], nullptr);
    const char* const* v6 = r->GetWritableVersions(4);
    ASSERT_NE(v6, nullptr);
    EXPECT_STREQ(v6[2], "FBX200611");
    EXPECT_EQ(v6[3], nullptr);
    // Writer 6, DXF, has no version list.
    EXPECT_EQ(r->GetWritableVersions(6), nullptr);
    // FBX 7 info reports three sub-formats, numbered 0 to 2, so asking for sub-format 3 creates
    // nothing.
    EXPECT_EQ(Fbx7WriterCreate(*mManager, nullptr, 3, 3), nullptr);

    // A plug-in registering the same extension with replace takes its place.
    int first = -1, count = 0;
    // With replace true, the three FBX 7 formats take over their existing entries at 0 to 2. The
    // count stays 17 and entry 0 is no longer internal.
    r->RegisterWriter(nullptr, &Fbx7WriterInfo, first, count, nullptr, true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(r->GetWriterFormatCount(), 17);
    EXPECT_FALSE(r->IsInternalWriterFormat(0));
    // Without replace, the same formats are appended at 17, which brings the count to 20.
    r->RegisterWriter(nullptr, &Fbx7WriterInfo, first, count, nullptr, false);
    EXPECT_EQ(first, 17);
    EXPECT_EQ(r->GetWriterFormatCount(), 20);
}

TEST_F(IOSettingsTest, FormatsRegisterFromALibraryWithAllFourEntryPoints)
{
    FbxIOPluginRegistry* r = mManager->GetIOPluginRegistry();
    ASSERT_NE(r, nullptr);
    // Plug-in libraries are looked up in the executable's folder.
    const std::string folder = VELDRUN::Platform::ExecutableFolder() + "/";
    const std::string full = folder + "veldrun_test_format_plugin_full.so";
    const struct
    {
        const char* what;
        std::string path;
        bool writers;
        int first;
        int count;
    } rows[] = {
        {"readers", full, false, 15, 2},
        {"writers", full, true, 17, 2},
        {"no library", folder + "veldrun_test_no_such_plugin.so", false, -1, 0},
        {"no library", folder + "veldrun_test_no_such_plugin.so", true, -1, 0},
        {"no path", "", true, -1, 0},
        {"no entry points", folder + "veldrun_test_export_plugin.so", false, -1, 0},
        {"no entry points", folder + "veldrun_test_export_plugin.so", true, -1, 0},
        {"info without create", folder + "veldrun_test_format_plugin_info_only.so", false, -1, 0},
        {"info without create", folder + "veldrun_test_format_plugin_info_only.so", true, -1, 0},
    };
    // first and count start at 99, so each row shows they were written. A failed registration
    // reports -1 and 0 and leaves the table's size unchanged.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.writers ? " (writers)" : " (readers)"));
        const int before = row.writers ? r->GetWriterFormatCount() : r->GetReaderFormatCount();
        int first = 99, count = 99;
        if (row.writers)
            r->RegisterWriterFromLibrary(row.path.c_str(), first, count);
        else
            r->RegisterReaderFromLibrary(row.path.c_str(), first, count);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(row.writers ? r->GetWriterFormatCount() : r->GetReaderFormatCount(), before + row.count);
    }
    // The library once more: its formats are in the table once, where they
    // were, and stay so.
    for (const bool writers : {false, true}) {
        SCOPED_TRACE(writers ? "again (writers)" : "again (readers)");
        const int before = writers ? r->GetWriterFormatCount() : r->GetReaderFormatCount();
        int first = 99, count = 99;
        if (writers)
            r->RegisterWriterFromLibrary(full.c_str(), first, count);
        else
            r->RegisterReaderFromLibrary(full.c_str(), first, count);
        // Registering the library a second time reports the same first entry and count, and the
        // table does not grow.
        EXPECT_EQ(first, writers ? 17 : 15);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(writers ? r->GetWriterFormatCount() : r->GetReaderFormatCount(), before);
    }

    // The library's formats, found and created as the built-in ones are; a
    // create function gets its sub-format and the entry's index.
    EXPECT_STREQ(r->GetReaderFormatDescription(16), "Veldrun test B (*.vrb)");
    // The extension "VWB" finds writer 18 without regard to case.
    EXPECT_EQ(r->FindWriterIDByExtension("VWB"), 18);
    EXPECT_EQ(r->FindWriterIDByFileName("out/scene.vwa"), 17);
    EXPECT_FALSE(r->IsInternalWriterFormat(17));
    EXPECT_FALSE(r->IsFbxWriterFormat(17));
    // The library decides per entry whether a format is FBX, so 17 is not and 18 is.
    EXPECT_TRUE(r->IsFbxWriterFormat(18));
    ASSERT_NE(r->GetWritableVersions(18), nullptr);
    EXPECT_STREQ(r->GetWritableVersions(18)[0], "VT100");
    // The plug-in's writer 17 has no filler.
    EXPECT_EQ(r->GetWriterFiller(17), nullptr);
    // RTLD_NOLOAD returns the library already loaded by registration without loading it again, and
    // the log symbol is a text the plug-in's create functions fill in.
    void* library = dlopen(full.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const char* log = static_cast<const char*>(dlsym(library, "veldrun_format_plugin_log"));
    ASSERT_NE(log, nullptr);
    // The writer create function returns null but logs "w", sub-format 1 and index 18; the reader
    // row logs sub-format 0 and index 15.
    EXPECT_EQ(r->CreateWriter(*mManager, nullptr, 18), nullptr);
    EXPECT_STREQ(log, "w 1 18");
    EXPECT_EQ(r->CreateReader(*mManager, nullptr, 15), nullptr);
    EXPECT_STREQ(log, "r 0 15");
    // dlclose releases the reference taken by the dlopen above.
    dlclose(library);
}

TEST(IOWriterBase, VersionNumbersAndCreatorText)
{
    struct Row { const char* name; int number; };
    const Row rows[] = {{"", -1},          {"FBX201400", 201400}, {"fbx201400", 0}, {"FBX200611", 200611},
                        {"FBX60_MB60", 6000}, {"FBX200508_MB70", 2005}, {"FBX7", 0}};
    // An empty name gives -1 and a name with a lower-case prefix gives 0, so the prefix is matched
    // with case.
    for (const Row& r : rows) EXPECT_EQ(FbxWriter::GetWritableVersionNumber(r.name), r.number) << r.name;
    // A null name gives -1, the same as an empty one.
    EXPECT_EQ(FbxWriter::GetWritableVersionNumber(nullptr), -1);
    // The build text is added only when true is passed.
    EXPECT_STREQ(FbxGetSDKVersionText(false).Buffer(), "FBX Core/FBX Plugins version 2015.1");
    EXPECT_STREQ(FbxGetSDKVersionText(true).Buffer(), "FBX Core/FBX Plugins version 2015.1 build=20140408");
}

TEST(PluginLibraries, OnlyTheExecutablesFolderIsSearched)
{
    // The loader refuses null or empty names, a bare library name and an absolute path outside the
    // executable's folder. Passing a null handle yields null from FbxGetProcAddress and false from
    // FbxFreeLibrary.
    EXPECT_EQ(FbxLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(FbxLoadLibrary(""), nullptr);
    EXPECT_EQ(FbxLoadLibrary("libz.so.1"), nullptr);
    EXPECT_EQ(FbxLoadLibrary("/usr/lib/x86_64-linux-gnu/libz.so.1"), nullptr);
    EXPECT_EQ(FbxGetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FbxFreeLibrary(nullptr));
}

}  // namespace
