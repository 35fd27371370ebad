#pragma once

class FbxIOSettings;
class FbxManager;

// The manager's option fillers: a new option tree receives the import and
// export groups, the common export options, the file-format group and then
// every registered reader's and writer's own options. They live with the
// option tree because the manager's layer cannot see it.
struct FbxIOOptions
{
    static void FillIOSettings(FbxManager* manager, FbxIOSettings* settings, bool import);
    static void FillReaderOptions(FbxManager* manager, FbxIOSettings* settings);
    static void FillWriterOptions(FbxManager* manager, FbxIOSettings* settings);
    static void AddExportOptionGroups(FbxIOSettings* settings);
    static void AddCommonExportOptions(FbxIOSettings* settings);
    static void AddExportFileFormatOption(FbxIOSettings* settings);
    static void AddImportFileFormatOption(FbxIOSettings* settings);
};

// Option fillers of the FBX formats: the writers' group
// "Export|AdvOptGrp|Fbx" and the reader's "Import|AdvOptGrp|FileFormat|Fbx".
void FbxFillFbxExportOptions(FbxIOSettings* settings);
void FbxFillFbxImportOptions(FbxIOSettings* settings);
// The Collada writer's group "Export|AdvOptGrp|Collada".
void FbxFillColladaExportOptions(FbxIOSettings* settings);
