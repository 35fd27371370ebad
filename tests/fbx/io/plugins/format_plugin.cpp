// A plug-in library of file formats for the registry tests: two readers and
// two writers, whose create functions record the sub-format and index they
// are called with (read by the test through dlsym) and make nothing. Built
// once more without the create functions, as a library offering half of
// what a registration needs.
#include "fbx/io/FbxIOPluginRegistry.h"

#include <cstdio>
#include <type_traits>

extern "C" {
char veldrun_format_plugin_log[64] = {};
}

namespace {

const char* const kReaderExtensions[] = {"vra", "vrb", nullptr};
const char* const kReaderDescriptions[] = {"Veldrun test A (*.vra)", "Veldrun test B (*.vrb)", nullptr};
const char* const kWriterExtensions[] = {"vwa", "vwb", nullptr};
const char* const kWriterDescriptions[] = {"Veldrun test A (*.vwa)", "Veldrun test B (*.vwb)", nullptr};
const char* const kVersions[] = {"VT100", nullptr};
const char kIsFbx[] = {0, 1};

void* Info(const char* const* extensions, const char* const* descriptions, int code, int subFormat)
{
    switch (code) {
    case 0: return const_cast<char**>(extensions);
    case 1: return const_cast<char**>(descriptions);
    case 2: return subFormat >= 0 && subFormat < 2 ? const_cast<char**>(kVersions) : nullptr;
    case 0xFBFB: return subFormat >= 0 && subFormat < 2 ? const_cast<char*>(&kIsFbx[subFormat]) : nullptr;
    default: return nullptr;
    }
}

}  // namespace

extern "C" void* GetInfoReader(int code, int subFormat)
{
    return Info(kReaderExtensions, kReaderDescriptions, code, subFormat);
}

extern "C" void* GetInfoWriter(int code, int subFormat)
{
    return Info(kWriterExtensions, kWriterDescriptions, code, subFormat);
}

static_assert(std::is_same_v<decltype(&GetInfoReader), FbxIOInfoFunction>);
static_assert(std::is_same_v<decltype(&GetInfoWriter), FbxIOInfoFunction>);

#ifndef FORMAT_PLUGIN_INFO_ONLY
namespace {

void Record(char kind, int subFormat, int index)
{
    std::snprintf(veldrun_format_plugin_log, sizeof veldrun_format_plugin_log, "%c %d %d", kind, subFormat, index);
}

}  // namespace

extern "C" FbxReader* CreateReader(FbxManager&, FbxObject*, int subFormat, int index)
{
    Record('r', subFormat, index);
    return nullptr;
}

extern "C" FbxWriter* CreateWriter(FbxManager&, FbxObject*, int subFormat, int index)
{
    Record('w', subFormat, index);
    return nullptr;
}

static_assert(std::is_same_v<decltype(&CreateReader), FbxReaderCreateFunction>);
static_assert(std::is_same_v<decltype(&CreateWriter), FbxWriterCreateFunction>);
#endif
