/*
 * Builds the option tree of an FbxIOSettings object: groups and typed properties under "Export" or
 * "Import" root groups, addressed by paths such as "Export|AdvOptGrp|Fbx". FillIOSettings lays out
 * the groups first and then the options that hang in them. The option code looks each group up by
 * path and skips any group it cannot find. Each registered format can add its own options through
 * a filler from the plug-in registry. The FBX and Collada fillers here return early when their
 * group already exists. Options are described as small table rows and added through one helper
 * that passes a default of the matching kind.
 */
#include "fbx/io/FbxIOOptions.h"

#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"

namespace {

// Resolves the type names used by the tables, such as "Bool" or "KString", through the manager's
// type lookup.
FbxDataType Type(const char* name) { return FbxManager::FindDataType(name); }

using Flags = FbxPropertyFlags;

// One option of a table: name, data type, label, default (kind-dependent)
// and visible/savable/enabled.
struct Option
{
    // The kind picks which of b, i, d or s holds the default. kEnum reads i as the selected index,
    // and kNone passes no default.
    enum Kind { kBool, kInt, kDouble, kString, kEnum, kNone } kind;
    const char* name;
    const char* type;
    const char* label;
    // Only the field matching the kind is read. The builders below zero the others.
    bool b;
    int i;
    double d;
    const char* s;
    bool visible, savable, enabled;
};

// Passes the address of the default that matches the option's kind.
FbxProperty Add(FbxIOSettings* settings, const FbxProperty& parent, const Option& o)
{
    const FbxDataType type = Type(o.type);
    switch (o.kind) {
    case Option::kBool: return settings->AddProperty(parent, o.name, type, o.label, &o.b, o.visible, o.savable, o.enabled);
    case Option::kInt:
    case Option::kEnum: return settings->AddProperty(parent, o.name, type, o.label, &o.i, o.visible, o.savable, o.enabled);
    case Option::kDouble:
        return settings->AddProperty(parent, o.name, type, o.label, &o.d, o.visible, o.savable, o.enabled);
    case Option::kString: {
        // A null string default becomes empty text. The FbxString lives only until this call
        // returns.
        const FbxString text(o.s ? o.s : "");
        return settings->AddProperty(parent, o.name, type, o.label, &text, o.visible, o.savable, o.enabled);
    }
    case Option::kNone: break;
    }
    // kNone, and any kind not handled above, adds the property with no default value.
    return settings->AddProperty(parent, o.name, type, o.label, nullptr, o.visible, o.savable, o.enabled);
}

// The trailing flags are visible, savable and enabled, in that order, all true by default. For
// example, Bool(n, l, false, false, false) makes an option that is hidden, not savable, but
// enabled.
Option Bool(const char* name, const char* label, bool value, bool v = true, bool s = true, bool t = true)
{
    // The type name is fixed per builder: Bool, Integer, Number and KString for the four of them.
    return {Option::kBool, name, "Bool", label, value, 0, 0.0, nullptr, v, s, t};
}
Option Int(const char* name, const char* label, int value, bool v = true, bool s = true, bool t = true)
{
    return {Option::kInt, name, "Integer", label, false, value, 0.0, nullptr, v, s, t};
}
Option Double(const char* name, const char* label, double value, bool v = true, bool s = true, bool t = true)
{
    return {Option::kDouble, name, "Number", label, false, 0, value, nullptr, v, s, t};
}
Option String(const char* name, const char* label, const char* value, bool v = true, bool s = true, bool t = true)
{
    return {Option::kString, name, "KString", label, false, 0, 0.0, value, v, s, t};
}

// Turns the given flags on. An invalid property, for example one whose add failed, is ignored.
void SetFlags(FbxProperty property, uint32_t flags)
{
    if (property.IsValid()) property.ModifyFlag(flags, true);
}

void SetText(FbxProperty property, const char* text)
{
    // An invalid property leaves the text unset instead of failing.
    const FbxString value(text);
    if (property.IsValid()) property.Set(&value, eFbxKString, true);
}

// The web page that lists the plug-in versions (nothing reads it).
const char kPluginVersionsUrl[] = "https://example.invalid/us/fbx/versions/fbxversion.xml";

}  // namespace

// The manager is not used here. On the import side, only the root, the advanced group and the
// file-format group are added.
void FbxIOOptions::FillIOSettings(FbxManager* manager, FbxIOSettings* settings, bool import)
{
    if (!settings) return;
    if (import) {
        // Nothing in this program reads the import side; it carries the
        // groups under which the readers hang their options.
        FbxProperty root = settings->AddRootGroup("Import", Type("KString"), "Import");
        settings->AddPropertyGroup(root, "AdvOptGrp", Type("KString"), "Advanced Options");
        AddImportFileFormatOption(settings);
        return;
    }
    // The order matters: the next two calls find their parent groups by path and add nothing if
    // the groups are missing.
    AddExportOptionGroups(settings);
    AddCommonExportOptions(settings);
    AddExportFileFormatOption(settings);
}

void FbxIOOptions::FillReaderOptions(FbxManager* manager, FbxIOSettings* settings)
{
    FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    if (!registry || !settings) return;
    // Formats without a filler are skipped, and fillers run in registry order.
    for (int i = 0; i < registry->GetReaderFormatCount(); ++i)
        if (FbxIOSettingsFiller filler = registry->GetReaderFiller(i)) filler(settings);
}

void FbxIOOptions::FillWriterOptions(FbxManager* manager, FbxIOSettings* settings)
{
    FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    if (!registry || !settings) return;
    // Same as for readers, using the writer formats' fillers.
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
        if (FbxIOSettingsFiller filler = registry->GetWriterFiller(i)) filler(settings);
}

void FbxIOOptions::AddExportOptionGroups(FbxIOSettings* s)
{
    const FbxDataType text = Type("KString");
    // Builds the export skeleton: notice, plugin-info, presets, statistics, include and advanced
    // groups under Export. Later code relies on the paths built here.
    FbxProperty exportGroup = s->AddRootGroup("Export", text, "Export");
    // Flags are added after each property is created, because SetFlags needs the returned
    // property.
    SetFlags(exportGroup, Flags::eUINoCaption);
    FbxProperty notice = s->AddPropertyGroup(exportGroup, "FirstTimeRunNotice", text, "Welcome!");
    SetFlags(notice, Flags::eNotSavable | Flags::eUIExpanded);
    SetText(s->AddProperty(notice, "FirstTimeRunNotice", Type("Warning"), "FirstTimeRunNotice", nullptr),
            "*** Welcome! ***");
    s->AddPropertyGroup(exportGroup, "PlugInGrp", text, "Plugin Information", false);
    FbxProperty presets = s->AddPropertyGroup(exportGroup, "PresetsGrp", text, "Presets");
    s->AddProperty(presets, "Presets", Type("Presets"), "Current Preset", nullptr);
    SetFlags(presets, Flags::eUIPanel);
    FbxProperty statistics = s->AddPropertyGroup(exportGroup, "StatisticsGrp", text, "Statistics");
    s->AddProperty(statistics, "Statistics", Type("Statistics"), "Statistics", nullptr);
    SetFlags(statistics, Flags::eUIExpanded | Flags::eUIHidden);
    FbxProperty include = s->AddPropertyGroup(exportGroup, "IncludeGrp", text, "Include");
    SetFlags(include, Flags::eUIExpanded);
    s->AddPropertyGroup(include, "Geometry", text, "Geometry");
    // Bool defaults are passed by address, so they are named locals rather than literals.
    const bool yes = true, no = false;
    FbxProperty animation = s->AddProperty(include, "Animation", Type("Bool"), "Animation", &yes);
    // Animation is a bool that also parents ExtraGrp, BakeComplexAnimation and Deformation, the
    // paths the common options use later.
    SetFlags(animation, Flags::eUIBoolGroup);
    s->AddPropertyGroup(animation, "ExtraGrp", text, "Extra Options");
    s->AddPropertyGroup(include, "CameraGrp", text, "Cameras");
    s->AddPropertyGroup(include, "LightGrp", text, "Lights");
    s->AddPropertyGroup(include, "EmbedTextureGrp", text, "Embed Media");
    SetFlags(s->AddProperty(animation, "BakeComplexAnimation", Type("Bool"), "Bake Animation", &no),
             Flags::eUIBoolGroup);
    FbxProperty advanced = s->AddPropertyGroup(exportGroup, "AdvOptGrp", text, "Advanced Options");
    FbxProperty sdk = s->AddPropertyGroup(exportGroup, "FBXExtentionsSDK", text, "FBX Extensions SDK", false);
    SetText(s->AddProperty(sdk, "FBXExtentionsSDKWarning", Type("Warning"), "FBX Extensions SDK Warning", nullptr),
            "Add your custom properties here.");
    s->AddPropertyGroup(advanced, "UnitsGrp", text, "Units");
    s->AddPropertyGroup(advanced, "AxisConvGrp", text, "Axis Conversion");
    s->AddPropertyGroup(advanced, "UI", text, "UI");
    // Deformation is added after the advanced groups but still under Animation. Skins is later
    // found at Export|IncludeGrp|Animation|Deformation.
    SetFlags(s->AddProperty(animation, "Deformation", Type("Bool"), "Deformations", &yes), Flags::eUIBoolGroup);
    s->AddPropertyGroup(advanced, "Cache", text, "Cache", false, false);
}

void FbxIOOptions::AddCommonExportOptions(FbxIOSettings* s)
{
    // Each block looks up its group by path and adds nothing when the group is missing. So this
    // only fills a tree that AddExportOptionGroups has built.
    FbxProperty group = s->GetProperty("Export|PlugInGrp");
    if (group.IsValid()) {
        // The plugin window's size and position: 500 by 500 at 100,100, all hidden.
        const Option options[] = {
            Int("PlugInUIWidth", "Plugin UI Width", 500, false), Int("PlugInUIHeight", "Plugin UI Height", 500, false),
            Int("PlugInUIXpos", "Plugin UI X Position", 100, false),
            Int("PlugInUIYpos", "Plugin UI Y Position", 100, false),
        };
        for (const Option& o : options) Add(s, group, o);
        const int first = 0;
        // The enum defaults to index 0, so the first code added, ENU, is selected.
        FbxProperty language = s->AddProperty(group, "UILIndex", Type("Enum"), "UI language", &first, false);
        for (const char* code : {"ENU", "DEU", "FRA", "JPN", "KOR", "CHS"}) language.AddEnumValue(code);
        Add(s, group, String("PluginProductFamily", "Plugin product family", ""));
        Add(s, group, String("PresetSelected", "Preset Selected", "", false));
        Add(s, group, Bool("UseTmpFilePeripheral", "Use Offload Peripheral", false, false, false));
    }

    group = s->GetProperty("Export|AdvOptGrp|UnitsGrp");
    if (group.IsValid()) {
        s->AddProperty(group, "TotalUnitsScale", Type("TextLine"), "Total Units Scale", nullptr);
        SetFlags(Add(s, group, Bool("DynamicScaleConversion", "Automatic", true)), Flags::eUILeftLabel);
        const int first = 0;
        // UnitsSelector starts at index 0 with no enum values added here, and is flagged as
        // disabled.
        SetFlags(s->AddProperty(group, "UnitsSelector", Type("Enum"), "Scene units converted to", &first),
                 Flags::eUIDisabled);
        // Both scale factors default to 1.0 and are hidden and not savable.
        Add(s, group, Double("UnitsScale", "Unit Scale Factor", 1.0, false, false));
        Add(s, group, Double("MasterScale", "Additional Scale Factor", 1.0, false, false));
    }

    FbxProperty animation = s->GetProperty("Export|IncludeGrp|Animation");
    if (animation.IsValid()) {
        // The baking options need BakeComplexAnimation to exist, while the curve filters below
        // need only Animation.
        group = s->GetProperty("Export|IncludeGrp|Animation|BakeComplexAnimation");
        if (group.IsValid()) {
            // Baking defaults cover frames 1 to 200 in steps of 1. The three NoReset flags are
            // hidden and not savable.
            const Option options[] = {
                Int("BakeFrameStart", "Start", 1), Int("BakeFrameEnd", "End", 200), Int("BakeFrameStep", "Step", 1),
                Bool("ResampleAnimationCurves", "Resample All", false),
                Bool("BakeFrameStartNoReset", "Bake Frame Start No Reset", false, false, false),
                Bool("BakeFrameEndNoReset", "Bake Frame End No Reset", false, false, false),
                Bool("BakeFrameStepNoReset", "Bake Frame Step No Reset", false, false, false),
            };
            for (const Option& o : options) Add(s, group, o);
        }
        // The switches nest: CurveFilter holds the key reducer, which holds the sampling rate, the
        // four precisions and the tangent option.
        FbxProperty filter = Add(s, animation, Bool("CurveFilter", "Curve Filters", false));
        SetFlags(filter, Flags::eUIBoolGroup);
        FbxProperty reducer = Add(s, filter, Bool("CurveFilterApplyCstKeyRed", "Constant Key Reducer", false));
        SetFlags(reducer, Flags::eUIBoolGroup);
        Add(s, reducer, Double("CurveFilterSamplingRate", "Resampling Rate (fps)", 30.0, false, false));
        // Each precision is bounded to the range 0 to 1. The bounds are passed by address, like
        // the defaults.
        const double low = 0.0, high = 1.0;
        struct Precision { const char* name; const char* label; double value; };
        const Precision precisions[] = {
            {"CurveFilterCstKeyRedTPrec", "Translation Precision", 0.00009},
            {"CurveFilterCstKeyRedRPrec", "Rotation Precision", 0.009},
            {"CurveFilterCstKeyRedSPrec", "Scaling Precision", 0.004},
            {"CurveFilterCstKeyRedOPrec", "Other Precision", 0.009},
        };
        for (const Precision& p : precisions)
            s->AddPropertyMinMax(reducer, p.name, Type("Number"), p.label, &p.value, &low, &high);
        Add(s, reducer, Bool("AutoTangentsOnly", "Auto tangents only", true));
    }

    // The remaining options, as rows of group path and option.
    struct GroupOption { const char* group; Option option; };
    const GroupOption rest[] = {
        {"Export|IncludeGrp|Animation|ExtraGrp", Bool("UseSceneName", "Use scene name", false)},
        {"Export|IncludeGrp|Animation|ExtraGrp", Bool("RemoveSingleKey", "Remove single key", false)},
        {"Export|IncludeGrp", Bool("BindPose", "Bind Pose", true, false)},
        {"Export|IncludeGrp", Bool("PivotToNulls", "Pivot To Null", false, false)},
        {"Export|IncludeGrp|EmbedTextureGrp", Bool("EmbedTexture", "Embed Media", false)},
        {"Export|IncludeGrp|CameraGrp", Bool("Camera", "Cameras", true)},
        {"Export|IncludeGrp|LightGrp", Bool("Light", "Lights", true)},
        {"Export|IncludeGrp|Animation|Deformation", Bool("Skins", "Skins", true)},
        {"Export|AdvOptGrp|UI", Bool("ShowWarningsManager", "Show Warning Manager", true)},
        {"Export|AdvOptGrp|UI", Bool("GenerateLogData", "Generate Log Data", true)},
        {"Export|AdvOptGrp|UI", String("PluginVersionsURL", "Plugin Versions URL", kPluginVersionsUrl, false)},
        {"Export|AdvOptGrp|UI", Bool("ShowUIMode", "Show UI", true, false, false)},
        {"Export|AdvOptGrp|Cache", Int("CacheSize", "Cache size", 8, false, false)},
    };
    for (const GroupOption& r : rest) {
        group = s->GetProperty(r.group);
        // A row whose group is missing is skipped alone, and the other rows are still added.
        if (group.IsValid()) Add(s, group, r.option);
    }
}

void FbxIOOptions::AddExportFileFormatOption(FbxIOSettings* s)
{
    // Without the advanced group, no FileFormat group is added.
    FbxProperty advanced = s->GetProperty("Export|AdvOptGrp");
    if (advanced.IsValid()) s->AddPropertyGroup(advanced, "FileFormat", Type("KString"), "File Format", false, false);
}

void FbxIOOptions::AddImportFileFormatOption(FbxIOSettings* s)
{
    // FbxFillFbxImportOptions hangs its Fbx group under this FileFormat group, so this group must
    // be created first.
    FbxProperty advanced = s->GetProperty("Import|AdvOptGrp");
    if (advanced.IsValid()) s->AddPropertyGroup(advanced, "FileFormat", Type("KString"), "File Format", false, false);
}

// ---------------------------------------------------------------- FBX formats

namespace {
// The two lists run in parallel, seven entries each. The label at an index names the code at that
// same index; for example, index 0 pairs FBX201400 with "FBX 2014".
const char* const kExportVersions[] = {"FBX201400", "FBX201300", "FBX201200", "FBX201100",
                                       "FBX201000", "FBX200900", "FBX200611"};
const char* const kExportVersionNames[] = {"FBX 2014", "FBX 2013", "FBX 2012", "FBX 2011",
                                           "FBX 2010", "FBX 2009", "FBX 2006"};
}  // namespace

void FbxFillFbxExportOptions(FbxIOSettings* s)
{
    // Returns at once if the Fbx group already exists, so repeated filling adds no duplicates.
    // Also returns when Export|AdvOptGrp is missing.
    if (!s || s->GetProperty("Export|AdvOptGrp|Fbx").IsValid()) return;
    FbxProperty advanced = s->GetProperty("Export|AdvOptGrp");
    if (!advanced.IsValid()) return;
    FbxProperty fbx = s->AddPropertyGroup(advanced, "Fbx", Type("KString"), "FBX File Format");
    const int first = 0;
    // Index 0 is the default, so Binary is selected.
    FbxProperty ascii = s->AddProperty(fbx, "AsciiFbx", Type("Enum"), "Type", &first);
    ascii.AddEnumValue("Binary");
    ascii.AddEnumValue("ASCII");
    // The version list defaults to index 0, which is FBX201400, the first code added.
    FbxProperty versions = s->AddProperty(fbx, "ExportFileVersion", Type("stringlist"), "Version", &first);
    for (const char* v : kExportVersions) versions.AddEnumValue(v);
    // The labels are hidden and not savable, and match the codes by index.
    FbxProperty names = s->AddProperty(fbx, "VersionsUIAlias", Type("Enum"), "Labels", &first, false, false);
    for (const char* v : kExportVersionNames) names.AddEnumValue(v);
    // No compatibility texts are kept: the list stays empty.
    s->AddProperty(fbx, "VersionsCompDescriptions", Type("Enum"), "Desc", &first, false, false);
    // Content and compression switches, all hidden and not savable. Compress_Minsize defaults to
    // 1024 and Compress_Level to 1.
    const Option options[] = {
        Bool("Model", "Model", true, false, false),
        Bool("Texture", "Texture", true, false, false),
        Bool("Material", "Material", true, false, false),
        Bool("Shape", "Shape", true, false, false),
        Bool("Gobo", "Gobo", true, false, false),
        Bool("Animation", "Animation", true, false, false),
        Bool("Character", "Character", true, false, false),
        Bool("Global_Settings", "Global settings", true, false, false),
        Bool("Pivot", "Pivot", true, false, false),
        Bool("Template", "Template", false, false, false),
        Bool("Constraint", "Constraint", true, false, false),
        Bool("EMBEDDED", "Embedded", false, false, false),
        Bool("Password_Enable", "Password Enable", false, false, false),
        String("Password", "Password", "", false, false),
        Bool("COLLAPSE EXTERNALS", "Collapse Externals", true, false, false),
        Bool("Compress_Arrays", "Compress Arrays", true, false, false),
        Int("Compress_Level", "Compress Level", 1, false, false),
        Int("Compress_Minsize", "Compress MinSize", 1024, false, false),
        String("Embedded_Skipped_Properties", "Skipped Properties", "", false, false),
    };
    for (const Option& o : options) Add(s, fbx, o);
}

void FbxFillFbxImportOptions(FbxIOSettings* s)
{
    // On the import side, the Fbx group hangs under FileFormat. Without that group, this function
    // does nothing.
    if (!s || s->GetProperty("Import|AdvOptGrp|FileFormat|Fbx").IsValid()) return;
    FbxProperty format = s->GetProperty("Import|AdvOptGrp|FileFormat");
    if (!format.IsValid()) return;
    FbxProperty fbx = s->AddPropertyGroup(format, "Fbx", Type("KString"), "FBX");
    Add(s, fbx, String("Current_Take_Name", "Current Take Name", ""));
    // Each of these switches uses its name as its label and defaults to true.
    for (const char* name : {"Model", "Texture", "Material", "Link", "Shape", "Gobo", "Animation", "Character",
                             "Global_Settings", "Pivot"})
        Add(s, fbx, Bool(name, name, true));
    Add(s, fbx, Bool("Merge_Layer_and_Timewarp", "Merge_Layer_and_Timewarp", false));
    Add(s, fbx, Bool("Template", "Template", false));
    Add(s, fbx, Bool("Constraint", "Constraint", true));
    Add(s, fbx, Bool("ExtractEmbeddedData", "ExtractEmbeddedData", true));
    Add(s, fbx, Bool("Password_Enable", "Password_Enable", false));
    Add(s, fbx, String("Password", "Password", ""));
    // The count options all start at 0.
    for (const char* name : {"Model_Count", "Device_Count", "Character_Count", "Actor_Count", "Constraint_Count",
                             "Media_Count"})
        Add(s, fbx, Int(name, name, 0));
}

void FbxFillColladaExportOptions(FbxIOSettings* s)
{
    // Adds only an empty Collada group, and only once: a second call finds the group and returns.
    if (!s || s->GetProperty("Export|AdvOptGrp|Collada").IsValid()) return;
    FbxProperty advanced = s->GetProperty("Export|AdvOptGrp");
    if (advanced.IsValid()) s->AddPropertyGroup(advanced, "Collada", Type("KString"), "Collada");
}
