// A library's translation table and the least XLIFF reading it needs.
#include "fbx/scene/FbxLibraryLocalization.h"

#include "fbx/base/FbxPathUtils.h"
#include "fbx/base/FbxWorkCount.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The text between the tag's opening (attributes allowed) and its close,
// searched from `from`; npos when there is none.
size_t FindElement(const std::string& text, const char* name, size_t from, size_t limit, std::string& inner)
{
    const std::string open = std::string("<") + name;
    const std::string close = std::string("</") + name + ">";
    // Each match of "<name" is tried in turn from `from`, and the scan stops at `limit`.
    for (size_t at = text.find(open, from); at != std::string::npos && at < limit; at = text.find(open, at + 1)) {
        const char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
        // The character after the name must end the tag name, so searching for "source" passes
        // over "<sources>".
        if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n') continue;
        const size_t start = text.find('>', at);
        if (start == std::string::npos || start >= limit) return std::string::npos;
        // A tag ending in "/>" such as "<target/>" has no content: the inner text is empty and the
        // scan resumes right after it.
        if (text[start - 1] == '/') {  // an empty element
            inner.clear();
            return start + 1;
        }
        // The close tag is not matched against nesting, so the inner text ends at the first close
        // tag of the same name.
        const size_t end = text.find(close, start + 1);
        if (end == std::string::npos || end > limit) return std::string::npos;
        inner = text.substr(start + 1, end - start - 1);
        return end + close.size();
    }
    return std::string::npos;
}

// A character reference to 0, a surrogate or past U+10FFFF reads as U+FFFD.
void AppendUtf8(std::string& out, unsigned long code)
{
    // These are not characters UTF-8 may carry, so each becomes the replacement character before
    // it is encoded.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    char encoded[4];
    out.append(encoded, VELDRUN::Platform::EncodeUtf8CodePoint(static_cast<char32_t>(code), encoded));
}

std::string DecodeXmlText(const std::string& text)
{
    static const struct
    {
        const char* entity;
        char value;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Every character read is counted against the XLIFF work count, so decoding large texts is
        // accounted for.
        FbxCountWork(FbxWork::eXliff, 1);
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& e : kEntities) {
            const size_t n = strlen(e.entity);
            // The five named entities are tried first; "&amp;" becomes '&' and the scan moves past
            // all five characters.
            if (text.compare(i, n, e.entity) == 0) {
                out += e.value;
                i += n;
                done = true;
                break;
            }
        }
        if (done) continue;
        // A reference ends within ten characters: the search for its ';'
        // looks no further, or a run of '&' would cost its length squared.
        const size_t window = std::min(text.size(), i + 11);
        size_t semicolon = i;
        while (semicolon < window && text[semicolon] != ';') ++semicolon;
        FbxCountWork(FbxWork::eXliff, semicolon - i);
        // A numeric reference needs its ';' inside the window. For "&#x41;" the ';' is at i+5, hex
        // is true, the digits are "41", and the code 0x41 appends "A".
        if (text.compare(i, 2, "&#") == 0 && semicolon < window) {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            const std::string digits = text.substr(i + (hex ? 3 : 2), semicolon - i - (hex ? 3 : 2));
            char* end = nullptr;
            const unsigned long code = strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The digits must be non-empty and must all be consumed, so "&#;" or "&#12a;" keep
            // their '&' as plain text.
            if (!digits.empty() && end && *end == '\0') {
                AppendUtf8(out, code);
                i = semicolon + 1;
                continue;
            }
        }
        out += text[i++];  // a lone '&' stays as written
    }
    return out;
}

}  // namespace


std::map<std::string, std::string> FbxReadXliffUnits(const char* text, size_t length)
{
    std::map<std::string, std::string> units;
    if (!text) return units;
    // The text is copied with its length, so embedded zero bytes do not cut it short.
    const std::string all(text, length);
    std::string unit;
    for (size_t at = FindElement(all, "trans-unit", 0, all.size(), unit); at != std::string::npos;
         at = FindElement(all, "trans-unit", at, all.size(), unit)) {
        std::string source, target;
        // A unit without a source or a target is skipped whole.
        if (FindElement(unit, "source", 0, unit.size(), source) == std::string::npos) continue;
        if (FindElement(unit, "target", 0, unit.size(), target) == std::string::npos) continue;
        // When two units share a source text, emplace keeps the first one's target.
        units.emplace(DecodeXmlText(source), DecodeXmlText(target));
    }
    return units;
}

void FbxLibraryLocalization::SetTableFile(const char* fileName, const char* folder)
{
    mFileName = fileName;
    mFolder = folder;
}

bool FbxLibraryLocalization::LoadTable()
{
    const char* locale = GetLocale();
    // Without a locale the English table is read.
    return ReadTable(locale && *locale ? locale : "en");
}

bool FbxLibraryLocalization::LoadLocale(const char* locale) { return ReadTable(locale && *locale ? locale : "en"); }

bool FbxLibraryLocalization::ReadTable(const char* locale)
{
    // The table is emptied first, so each failing path leaves no text from an earlier locale.
    mTable.clear();
    // No folder holds a table of this name: nothing to read, every text
    // falls back to its own.
    if (mFolder.IsEmpty()) return true;
    const FbxString name = mFileName + "-" + locale + ".xlf";
    const FbxString path = FbxPathJoin(mFolder.Buffer(), name.Buffer());
    const std::string bytes(path.Buffer());
    std::FILE* file = VELDRUN::Platform::OpenFile(VELDRUN::Platform::PathToUtf16(bytes.data(), bytes.size()), "rb");
    if (!file) return false;
    std::vector<char> content;
    char chunk[65536];
    bool tooLarge = false;
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) {
        // The file is read in 64 KiB chunks and refused once the total would pass kMaxFileBytes,
        // before that chunk is appended.
        if (static_cast<long long>(content.size() + n) > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        content.insert(content.end(), chunk, chunk + n);
    }
    fclose(file);
    if (tooLarge) return false;
    mTable = FbxReadXliffUnits(content.data(), content.size());
    // A readable file with no complete unit counts as a failure.
    return !mTable.empty();
}

const char* FbxLibraryLocalization::Translate(const char* text) const
{
    if (!text) return nullptr;
    auto found = mTable.find(text);
    // Null means no translation, which lets the caller fall back.
    return found != mTable.end() ? found->second.c_str() : nullptr;
}
