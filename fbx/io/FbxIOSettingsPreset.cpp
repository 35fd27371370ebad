// Preset files of the option tree: options written as XML and read back
// into a tree, with the labels and user-interface flags beside the values.
#include "fbx/io/FbxIOSettings.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxWorkCount.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "platform/Folders.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// Name of the root element of every preset; ReadPreset refuses a document whose root element has
// any other name.
constexpr const char* kPresetRoot = "FbxPreset";
// A preset is a few kilobytes; anything far larger is not one.
constexpr size_t kPresetMaxBytes = 4u << 20;
// Deepest element nesting the parser accepts. ParseElement recurses once per level and the root is
// depth 0, so at most 65 levels are read and a deeply nested file cannot exhaust the stack.
constexpr int kPresetMaxDepth = 64;

// The text is stored only when the caller passed a message; with a null message every report does
// nothing.
void PresetSay(FbxString* message, const std::string& text)
{
    if (message) *message = text.c_str();
}

// Accepts a non-empty name that is neither "." nor ".." and holds no '/', so PresetPath always
// names an entry directly inside the folder; "a/b" and ".." are refused.
bool PresetNameIsPlain(const char* name)
{
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strchr(name, '/') == nullptr;
}

// Joins folder and name with exactly one '/': folder "presets" or "presets/" with name "x.xml"
// both give "presets/x.xml", and a null or empty folder gives "./x.xml". Callers check the name
// with PresetNameIsPlain first.
std::string PresetPath(const char* folder, const char* name)
{
    std::string path = folder && *folder ? folder : ".";
    if (path.back() != '/') path += '/';
    return path + name;
}

// ---------------------------------------------------------------- writing

void PresetEscape(std::string& out, const char* text)
{
    // A null text writes nothing. Markup characters become entities and bytes below 0x20 become
    // decimal references (a tab becomes "&#9;"), which are exactly the forms ParseValue reads
    // back. Bytes from 0x80 up pass through, so UTF-8 text is kept.
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(*p) < 0x20) {
                out += "&#" + std::to_string(static_cast<unsigned char>(*p)) + ";";
            } else {
                out += *p;
            }
        }
    }
}

// Appends name="value" with a leading blank. Only the value is escaped, so the name must use the
// characters the parser's NameChar accepts.
void PresetAttribute(std::string& out, const char* name, const char* value)
{
    out += ' ';
    out += name;
    out += "=\"";
    PresetEscape(out, value);
    out += '"';
}

std::string PresetNumber(double value)
{
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The preset's name for a property's value type; null for types a preset
// does not carry.
const char* PresetTypeName(int type)
{
    // Float and number both map to "double", which is why ReadPreset compares a float option as a
    // number.
    switch (type) {
    case eFbxBool: return "bool";
    case eFbxInteger: return "int";
    case eFbxFloat:
    case eFbxNumber: return "double";
    case eFbxEnum: return "enum";
    case eFbxKString: return "string";
    case eFbxTime: return "time";
    default: return nullptr;
    }
}

// The hidden and disabled flags are written as "1" or "0" for information; ReadPreset reads
// neither of them back.
void PresetInterfaceFlags(std::string& out, const FbxProperty& p)
{
    PresetAttribute(out, "UIH", p.GetFlag(FbxIOSettings::eHidden) ? "1" : "0");
    PresetAttribute(out, "UID", p.GetFlag(FbxIOSettings::eDisabled) ? "1" : "0");
}

// An option of a type with no preset name is skipped whole, so no half-written element appears.
void PresetWriteOption(std::string& out, const FbxProperty& p, int depth)
{
    const int type = p.GetPropertyDataType().GetType();
    const char* typeName = PresetTypeName(type);
    if (!typeName) return;
    // Two blanks per level; the options directly under the preset's root start at depth 1.
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "<option";
    PresetAttribute(out, "name", p.GetNameAsCStr());
    PresetAttribute(out, "type", typeName);
    switch (type) {
    case eFbxBool: {
        bool value = false;
        p.Get(&value, eFbxBool);
        PresetAttribute(out, "value", value ? "1" : "0");
        break;
    }
    case eFbxInteger: {
        int value = 0;
        p.Get(&value, eFbxInteger);
        PresetAttribute(out, "value", std::to_string(value).c_str());
        break;
    }
    case eFbxFloat:
    case eFbxNumber: {
        double value = 0;
        // Float and number options are both read as a double, so one path writes both.
        p.Get(&value, eFbxNumber);
        PresetAttribute(out, "value", PresetNumber(value).c_str());
        // Limits are written only when the option has them. ReadPreset only checks that they parse
        // and judges values against the tree's own limits.
        if (p.HasMinLimit()) PresetAttribute(out, "min", PresetNumber(p.GetMinLimit()).c_str());
        if (p.HasMaxLimit()) PresetAttribute(out, "max", PresetNumber(p.GetMaxLimit()).c_str());
        break;
    }
    case eFbxEnum: {
        int selected = 0;
        // For three items with item 1 chosen this writes enumSelected="1", then enumItem_0,
        // enumItem_1 and enumItem_2. ReadPreset uses the chosen item's text to find the item
        // again.
        p.Get(&selected, eFbxInteger);
        PresetAttribute(out, "enumSelected", std::to_string(selected).c_str());
        for (int i = 0; i < p.GetEnumCount(); ++i)
            PresetAttribute(out, ("enumItem_" + std::to_string(i)).c_str(), p.GetEnumValue(i));
        break;
    }
    case eFbxKString: {
        FbxString value;
        p.Get(&value, eFbxKString);
        PresetAttribute(out, "value", value.Buffer());
        break;
    }
    // Only time options reach this branch, since PresetTypeName returned null for every other type
    // above. The value is written as FbxTime's raw count.
    default: {
        FbxTime value;
        p.Get(&value, eFbxTime);
        PresetAttribute(out, "value", std::to_string(value.Get()).c_str());
        break;
    }
    }
    // Only the first-language label is written; ReadPreset ignores it.
    PresetAttribute(out, "lbENU", p.GetLabel(true).Buffer());
    PresetInterfaceFlags(out, p);
    out += "/>\n";
}

// Walks the children depth-first in sibling order. A group opens an element, recurses one level
// deeper and then closes, so the file nests the way the tree does.
void PresetWriteChildren(std::string& out, const FbxProperty& parent, int depth)
{
    for (FbxProperty child = parent.GetChild(); child.IsValid(); child = child.GetSibling()) {
        // A group that is not savable is skipped together with everything below it.
        if (child.GetFlag(FbxIOSettings::eNotSavable)) continue;
        // A preset is a plain file meant to be shared: no password goes in.
        if (strcasecmp(child.GetNameAsCStr(), "Password") == 0) continue;
        // A child is treated as a group only by its eGroup flag, whatever its data type.
        if (!child.GetFlag(FbxIOSettings::eGroup)) {
            PresetWriteOption(out, child, depth);
            continue;
        }
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        out += indent + "<group";
        PresetAttribute(out, "name", child.GetNameAsCStr());
        PresetAttribute(out, "lbENU", child.GetLabel(true).Buffer());
        // Marks the element as a group; the reader instead relies on the element name "group".
        PresetAttribute(out, "UIG", "1");
        PresetInterfaceFlags(out, child);
        out += ">\n";
        PresetWriteChildren(out, child, depth + 1);
        out += indent + "</group>\n";
    }
}

// ---------------------------------------------------------------- reading

struct PresetElement
{
    // Tag name of the element.
    std::string name;
    // Attributes in file order; the parser refuses repeated names, so each key appears at most
    // once.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Child elements in file order.
    std::vector<PresetElement> children;

    // Linear search that counts each comparison as preset work; it returns the value of the first
    // attribute named key, or null.
    const std::string* Find(const char* key) const
    {
        for (const auto& a : attributes) {
            FbxCountWork(FbxWork::ePreset, 1);
            if (a.first == key) return &a.second;
        }
        return nullptr;
    }
};

// Order for the set of attribute names seen in one tag; like Find, it counts each comparison as
// preset work.
struct PresetNameLess
{
    bool operator()(std::string_view a, std::string_view b) const
    {
        FbxCountWork(FbxWork::ePreset, 1);
        return a < b;
    }
};

// Recursive-descent reader for the XML subset WritePreset writes: elements, double-quoted
// attributes, comments and one opening declaration. Text content, CDATA and single quotes all
// fail. It holds mText by reference, so the string must outlive the parser.
class PresetParser
{
public:
    PresetParser(const std::string& text) : mText(text) {}

    // The input must be exactly one root element, with only blanks and comments around it and the
    // declaration before it.
    bool Parse(PresetElement& root)
    {
        SkipMisc(true);
        if (!ParseElement(root, 0)) return false;
        SkipMisc(false);
        if (mAt != mText.size()) return Fail("text after the root element");
        return true;
    }
    const std::string& Error() const { return mError; }
    // Counts the newlines before the failure point: if two newlines precede mAt, the answer is 3.
    int Line() const
    {
        int line = 1;
        for (size_t i = 0; i < mAt && i < mText.size(); ++i) line += mText[i] == '\n';
        return line;
    }

private:
    // Only the first reason is kept, so a later Fail made while the recursion returns cannot
    // replace it.
    bool Fail(const char* what)
    {
        if (mError.empty()) mError = what;
        return false;
    }
    bool StartsWith(const char* s) const { return mText.compare(mAt, std::strlen(s), s) == 0; }
    void SkipSpace()
    {
        while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\t' || mText[mAt] == '\r' || mText[mAt] == '\n'))
            ++mAt;
    }
    // Blanks and comments, and before the root the XML declaration.
    void SkipMisc(bool prolog)
    {
        for (;;) {
            SkipSpace();
            size_t end;
            // An unclosed comment or declaration is left in place; the element parser then fails
            // on it.
            if (StartsWith("<!--") && (end = mText.find("-->", mAt + 4)) != std::string::npos) {
                mAt = end + 3;
            } else if (prolog && StartsWith("<?xml") && (end = mText.find("?>", mAt)) != std::string::npos) {
                mAt = end + 2;
                prolog = false;
            } else {
                return;
            }
        }
    }
    static bool NameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    // Names use ASCII letters, digits, '_' and '-' only, so "xml:lang" fails after "xml".
    bool ParseName(std::string& name)
    {
        size_t start = mAt;
        while (mAt < mText.size() && NameChar(mText[mAt])) ++mAt;
        if (mAt == start) return Fail("a name was expected");
        name.assign(mText, start, mAt - start);
        return true;
    }
    bool ParseValue(std::string& value)
    {
        // Only double-quoted values are accepted; a raw '<' inside a value is refused.
        if (mAt >= mText.size() || mText[mAt] != '"') return Fail("an attribute value must be quoted");
        ++mAt;
        for (;;) {
            if (mAt >= mText.size()) return Fail("an attribute value is not closed");
            char c = mText[mAt++];
            if (c == '"') return true;
            if (c == '<') return Fail("'<' inside an attribute value");
            if (c != '&') {
                value += c;
                continue;
            }
            // The reference must end with ';' within 8 characters: "&#x26;" gives the entity text
            // "#x26", and a lone '&' fails.
            size_t semicolon = mText.find(';', mAt);
            if (semicolon == std::string::npos || semicolon - mAt > 8) return Fail("a bad character reference");
            std::string entity = mText.substr(mAt, semicolon - mAt);
            mAt = semicolon + 1;
            if (entity == "amp") value += '&';
            else if (entity == "lt") value += '<';
            else if (entity == "gt") value += '>';
            else if (entity == "quot") value += '"';
            else if (entity == "apos") value += '\'';
            else if (entity.size() > 1 && entity[0] == '#') {
                // Numeric references must give a code from 1 to 0x7F: "&#9;" gives a tab and
                // "&#x41;" gives 'A', while "&#0;", "&#200;" and "&#x;" fail.
                unsigned code = 0;
                const bool hex = entity[1] == 'x';
                const char* first = entity.data() + (hex ? 2 : 1);
                auto r = std::from_chars(first, entity.data() + entity.size(), code, hex ? 16 : 10);
                if (r.ec != std::errc() || r.ptr != entity.data() + entity.size() || code == 0 || code > 0x7F)
                    return Fail("a bad character reference");
                value += static_cast<char>(code);
            } else {
                return Fail("an unknown entity");
            }
        }
    }
    bool ParseElement(PresetElement& e, int depth)
    {
        if (depth > kPresetMaxDepth) return Fail("groups nested too deeply");
        if (mAt >= mText.size() || mText[mAt] != '<') return Fail("an element was expected");
        ++mAt;
        if (!ParseName(e.name)) return false;
        std::set<std::string_view, PresetNameLess> seen;
        for (;;) {
            // Remembers the position so an attribute that follows a quote with no blank, as in
            // name="a"type="b", is refused.
            size_t before = mAt;
            SkipSpace();
            if (StartsWith("/>")) {
                mAt += 2;
                return true;
            }
            if (StartsWith(">")) {
                ++mAt;
                break;
            }
            if (mAt == before) return Fail("a blank was expected between attributes");
            std::pair<std::string, std::string> a;
            // Where the name starts, so the set can hold a view into mText rather than a copy.
            const size_t nameAt = mAt;
            if (!ParseName(a.first)) return false;
            // Names seen so far in a tree: a long tag costs n log n, not n squared.
            if (!seen.insert(std::string_view(mText).substr(nameAt, a.first.size())).second)
                return Fail("an attribute is repeated");
            SkipSpace();
            if (mAt >= mText.size() || mText[mAt] != '=') return Fail("'=' was expected");
            ++mAt;
            SkipSpace();
            if (!ParseValue(a.second)) return false;
            e.attributes.push_back(std::move(a));
        }
        // Content may hold only blanks, comments and child elements. The closing tag must repeat
        // the element's name, and blanks are allowed before its '>'.
        for (;;) {
            SkipMisc(false);
            if (StartsWith("</")) {
                mAt += 2;
                std::string closing;
                if (!ParseName(closing)) return false;
                SkipSpace();
                if (closing != e.name || mAt >= mText.size() || mText[mAt] != '>')
                    return Fail("an element is closed by another name");
                ++mAt;
                return true;
            }
            if (mAt >= mText.size()) return Fail("an element is not closed");
            if (mText[mAt] != '<') return Fail("text where only elements may stand");
            PresetElement child;
            if (!ParseElement(child, depth + 1)) return false;
            e.children.push_back(std::move(child));
        }
    }

    const std::string& mText;
    size_t mAt = 0;
    std::string mError;
};

// One value to set, checked before anything is set.
struct PresetValue
{
    // Full '|'-separated path of the option, starting from the preset's root.
    std::string path;
    int type;
    bool b = false;
    // Holds the int value, the enum index or the time count, depending on type.
    long long i = 0;
    double d = 0;
    std::string s;
    // Text of the chosen enum item from the file; empty when the file lacks it.
    std::string enumText;
};

// The whole text must be one number: "12" parses, while "", " 12" and "12x" fail, and a value out
// of T's range fails.
template <class T>
bool PresetParseNumber(const std::string& text, T& value)
{
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The options of a group, checked; false with the reason for a malformed one.
bool PresetCollect(const PresetElement& group, const std::string& path, std::vector<PresetValue>& values,
                   std::string& error)
{
    for (const PresetElement& e : group.children) {
        const std::string* name = e.Find("name");
        // A '|' in a name would add path levels, so such an element refuses the file.
        if (!name || name->empty() || name->find('|') != std::string::npos) {
            error = "an element without a usable name";
            return false;
        }
        // Path "Import" with name "Units" gives "Import|Units"; under an empty root it is just
        // "Units".
        const std::string childPath = path.empty() ? *name : path + "|" + *name;
        if (e.name == "group") {
            if (!PresetCollect(e, childPath, values, error)) return false;
            continue;
        }
        // An option element must be empty; any other tag, or an option with children, refuses the
        // file.
        if (e.name != "option" || !e.children.empty()) {
            error = "unknown element <" + e.name + ">";
            return false;
        }
        const std::string* type = e.Find("type");
        const std::string* value = e.Find("value");
        PresetValue v;
        v.path = childPath;
        bool ok = type != nullptr;
        if (ok && *type == "bool") {
            v.type = eFbxBool;
            ok = value && (*value == "0" || *value == "1");
            v.b = ok && *value == "1";
        } else if (ok && *type == "int") {
            // Parsed as int, so an out-of-range value fails here rather than being cut down later.
            int n = 0;
            v.type = eFbxInteger;
            ok = value && PresetParseNumber(*value, n);
            v.i = n;
        } else if (ok && *type == "double") {
            v.type = eFbxNumber;
            double limit = 0;
            ok = value && PresetParseNumber(*value, v.d);
            // min and max only have to parse; the value read into limit is not kept.
            for (const char* key : {"min", "max"})
                if (const std::string* text = e.Find(key)) ok = ok && PresetParseNumber(*text, limit);
        } else if (ok && *type == "enum") {
            int n = 0;
            const std::string* selected = e.Find("enumSelected");
            v.type = eFbxEnum;
            // The item is looked up by the file's own enumSelected text: "2" looks for enumItem_2.
            // A missing item leaves enumText empty.
            ok = selected && PresetParseNumber(*selected, n);
            v.i = n;
            if (ok) {
                if (const std::string* item = e.Find(("enumItem_" + *selected).c_str())) v.enumText = *item;
            }
        } else if (ok && *type == "string") {
            v.type = eFbxKString;
            ok = value != nullptr;
            if (ok) v.s = *value;
        } else if (ok && *type == "time") {
            v.type = eFbxTime;
            ok = value && PresetParseNumber(*value, v.i);
        } else {
            ok = false;
        }
        // One unreadable option refuses the whole file.
        if (!ok) {
            error = "option " + childPath + " has no readable value of its type";
            return false;
        }
        values.push_back(std::move(v));
    }
    return true;
}

// Fills text with the file's whole contents, or sets error to the rest of a sentence that starts
// with the path.
bool PresetReadFile(const std::string& path, std::string& text, std::string& error)
{
    struct stat info;
    // Only a regular file of the folder itself: a link could lead anywhere.
    if (!VELDRUN::Platform::StatNoFollow(path, info) || !S_ISREG(info.st_mode)) {
        error = "is not a file of that folder";
        return false;
    }
    // The size is checked before reading, and checked again in the loop below, since the file can
    // grow between stat and read.
    if (static_cast<unsigned long long>(info.st_size) > kPresetMaxBytes) {
        error = "is too large to be a preset";
        return false;
    }
    FbxFile file;
    if (!file.Open(path.c_str(), FbxFile::eReadOnly)) {
        error = "cannot be opened";
        return false;
    }
    char chunk[8192];
    for (;;) {
        // A read of zero ends the loop both at end of file and on failure; GetError below tells
        // them apart.
        size_t n = file.Read(chunk, sizeof chunk);
        if (n == 0) break;
        text.append(chunk, n);
        if (text.size() > kPresetMaxBytes) {
            error = "is too large to be a preset";
            return false;
        }
    }
    if (file.GetError() != 0) {
        error = "cannot be read";
        return false;
    }
    return true;
}

} // namespace


bool FbxIOSettings::WritePreset(const char* folder, const char* name, const char* rootPath, FbxString* message)
{
    if (!PresetNameIsPlain(name)) {
        PresetSay(message, std::string("Preset file name ") + (name ? name : "") + " is not a plain file name");
        return false;
    }
    // A null or empty rootPath writes the whole tree.
    const bool whole = !rootPath || !*rootPath;
    FbxProperty root = whole ? RootProperty() : GetProperty(rootPath);
    if (!root.IsValid() || !root.GetFlag(eGroup)) {
        PresetSay(message, std::string("Preset root ") + rootPath + " is not a group of the option tree");
        return false;
    }
    // The document is built completely in memory and handed over in one call, so a failure before
    // that point writes nothing.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += kPresetRoot;
    PresetAttribute(text, "version", "1");
    // Empty for the whole tree; ReadPreset puts this root in front of every option path.
    PresetAttribute(text, "root", whole ? "" : rootPath);
    text += ">\n";
    PresetWriteChildren(text, root, 1);
    text += "</";
    text += kPresetRoot;
    text += ">\n";
    const std::string path = PresetPath(folder, name);
    int cause = 0;
    if (!VELDRUN::Platform::WriteFileAtomically(VELDRUN::Platform::PathToUtf16(path.data(), path.size()),
                                                text.data(), text.size(), &cause)) {
        // A cause of 0 is reported as EIO, so the message always gives a reason.
        PresetSay(message, "Preset file " + path + " could not be written: " + std::strerror(cause != 0 ? cause : EIO));
        return false;
    }
    return true;
}

bool FbxIOSettings::ReadPreset(const char* folder, const char* name, FbxString* message)
{
    if (!PresetNameIsPlain(name)) {
        PresetSay(message, std::string("Preset file name ") + (name ? name : "") + " is not a plain file name");
        return false;
    }
    const std::string path = PresetPath(folder, name);
    std::string text, error;
    if (!PresetReadFile(path, text, error)) {
        PresetSay(message, "Preset file " + path + " " + error);
        return false;
    }
    PresetElement document;
    PresetParser parser(text);
    if (!parser.Parse(document)) {
        PresetSay(message, "Preset file " + path + " is malformed: " + parser.Error() + " (line " +
                               std::to_string(parser.Line()) + ")");
        return false;
    }
    // Attributes of the root element; both must be present.
    const std::string* root = document.Find("root");
    const std::string* version = document.Find("version");
    std::vector<PresetValue> values;
    // Each check sets error only when it fails, so an empty error below means every check passed.
    if (document.name != kPresetRoot || !root || !version || *version != "1") {
        error = "not a preset of this program";
    } else if (!root->empty() && !GetProperty(root->c_str()).IsValid()) {
        error = "its root " + *root + " is not in the option tree";
    } else {
        // PresetCollect sets error when it fails. Values are applied only after the whole file has
        // been checked, so a malformed file leaves the tree unchanged.
        PresetCollect(document, *root, values, error);
    }
    if (!error.empty()) {
        PresetSay(message, "Preset file " + path + " is malformed: " + error);
        return false;
    }
    // Options this tree lacks, or holds with another type, are left alone.
    for (const PresetValue& v : values) {
        // Groups, and any option named Password, are never set from a file, even when the file
        // names them.
        FbxProperty option = GetProperty(v.path.c_str());
        if (!option.IsValid() || option.GetFlag(eGroup) || strcasecmp(option.GetNameAsCStr(), "Password") == 0)
            continue;
        const int type = option.GetPropertyDataType().GetType();
        // Float options compare as number, the same mapping PresetTypeName uses.
        const int expected = type == eFbxFloat ? eFbxNumber : type;
        if (expected != v.type) continue;
        switch (v.type) {
        case eFbxBool: option.Set(&v.b, eFbxBool, true); break;
        case eFbxInteger: {
            // v.i came from an int parse, so this cast keeps the value.
            int n = static_cast<int>(v.i);
            option.Set(&n, eFbxInteger, true);
            break;
        }
        case eFbxNumber:
            // A value outside the option's limits is skipped, not clamped: with a maximum of 10, a
            // file value of 12 leaves the option unchanged.
            if ((option.HasMinLimit() && v.d < option.GetMinLimit()) ||
                (option.HasMaxLimit() && v.d > option.GetMaxLimit()))
                break;
            option.Set(&v.d, eFbxNumber, true);
            break;
        case eFbxEnum: {
            // The item's text decides where the file names one this tree has.
            int choice = v.enumText.empty() ? -1 : FindEnumItem(option, v.enumText.c_str(), true);
            // The index is used only when the file gave no item text and it is in range. Item text
            // this tree lacks leaves the option unchanged.
            if (choice < 0 && v.enumText.empty() && v.i >= 0 && v.i < option.GetEnumCount())
                choice = static_cast<int>(v.i);
            if (choice >= 0) option.Set(&choice, eFbxInteger, true);
            break;
        }
        case eFbxKString: {
            const FbxString value(v.s.c_str());
            option.Set(&value, eFbxKString, true);
            break;
        }
        default: {
            // The time comes from the raw count WritePreset wrote.
            const FbxTime value(v.i);
            option.Set(&value, eFbxTime, true);
            break;
        }
        }
    }
    // True even when no option was set.
    return true;
}
