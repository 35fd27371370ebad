#pragma once

// What the setter rows share: a snapshot of an object's fields by name, and
// the names a setter changed between two snapshots, so that a row can ask
// that the setter changed its own field and no other.

#include <map>
#include <set>
#include <string>

using FieldSnapshot = std::map<std::string, double>;

// The names whose values differ, or that only one snapshot holds.
inline std::set<std::string> ChangedFields(const FieldSnapshot& before, const FieldSnapshot& after)
{
    std::set<std::string> changed;
    for (const auto& [name, value] : after)
    {
        const auto it = before.find(name);
        if (it == before.end() || it->second != value) changed.insert(name);
    }
    for (const auto& [name, value] : before)
        if (!after.count(name)) changed.insert(name);
    return changed;
}
