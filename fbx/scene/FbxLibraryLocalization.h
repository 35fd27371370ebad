#pragma once

// The translation table of a library: the texts of one locale read from an
// XLIFF file "<folder>/<file name>-<locale>.xlf". Only the source and target
// texts of its translation units are read; everything else in the file is
// skipped.

#include "fbx/base/FbxString.h"
#include "fbx/object/FbxManagerServices.h"

#include <map>
#include <string>

class FbxLibraryLocalization : public FbxLocalization
{
public:
    // Files larger than this are refused whole.
    static constexpr long long kMaxFileBytes = 16ll << 20;

    // Where the tables are; the locale picks the file.
    void SetTableFile(const char* fileName, const char* folder);
    bool HasTableFile() const { return !mFileName.IsEmpty(); }
    // Reads the table of the current locale ("en" until one is set); false
    // (and an empty table) when the file is missing, too large or holds no
    // translation unit. Without a folder there is nothing to read: an empty
    // table and true.
    bool LoadTable();

    const char* Translate(const char* text) const override;

protected:
    bool LoadLocale(const char* locale) override;

private:
    bool ReadTable(const char* locale);

    FbxString mFileName;
    FbxString mFolder;
    std::map<std::string, std::string> mTable;
};

// The translation units of an XLIFF text: source text to target text, with
// the five XML entities and numeric character references decoded. Units
// without a target are left out.
std::map<std::string, std::string> FbxReadXliffUnits(const char* text, size_t length);
