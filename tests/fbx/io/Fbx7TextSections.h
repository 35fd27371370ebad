#pragma once

// Reading the top-level sections of a written FBX 7 text file, for tests
// that check whole writes.

#include <map>
#include <regex>
#include <sstream>
#include <string>

// The text between "name:  {" at depth 0 and its closing brace; empty when
// the section is missing.
inline std::string Fbx7TextSection(const std::string& text, const std::string& name)
{
    size_t start = text.find("\n" + name + ":  {\n");
    if (start == std::string::npos) return "";
    start += name.size() + 6;
    const size_t end = text.find("\n}\n", start);
    return text.substr(start, end - start + 1);
}

// The Definitions section's "Count" of each "ObjectType", and in total the
// section's own count (left as it was when the section has none).
inline std::map<std::string, int> Fbx7DefinitionCounts(const std::string& text, int* total)
{
    std::map<std::string, int> counts;
    std::istringstream lines(Fbx7TextSection(text, "Definitions"));
    std::string line, current;
    std::smatch match;
    const std::regex sectionCount("^\\tCount: ([0-9]+)$");
    const std::regex objectType("^\\tObjectType: \"([^\"]*)\" \\{$");
    const std::regex typeCount("^\\t\\tCount: ([0-9]+)$");
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, sectionCount)) *total = std::stoi(match[1]);
        if (std::regex_match(line, match, objectType)) current = match[1];
        if (std::regex_match(line, match, typeCount)) counts[current] = std::stoi(match[1]);
    }
    return counts;
}
