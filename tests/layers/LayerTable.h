// The layer table of the source folders: what each folder may include and
// link, and the folders that share a layer. The include check and the link
// check both read it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace layers {

// Each folder with the folders it may include (its own folder always).
inline const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> table = [] {
    std::map<std::string, std::set<std::string>> t;
    t["platform"] = {};
    t["core"] = {"platform"};
    // The model side: the model's and the motion's records side by side,
    // then pose, physics and the export's needs on the model, the readers
    // above those, the bake on top. "mmd" stands for all.
    t["mmd/model"] = {"core", "platform"};
    t["mmd/motion"] = {"core", "platform"};
    t["mmd/pose"] = {"mmd/model", "core", "platform"};
    t["mmd/physics"] = {"mmd/pose", "mmd/model", "core", "platform"};
    t["mmd/export"] = {"mmd/pose", "mmd/model", "core", "platform"};
    t["mmd/io"] = {"mmd/export", "mmd/physics", "mmd/pose", "mmd/motion", "mmd/model", "core", "platform"};
    t["mmd/bake"] = {"mmd/io", "mmd/export", "mmd/physics", "mmd/pose", "mmd/motion", "mmd/model",
                     "core", "platform"};
    const std::set<std::string> mmd = {"mmd/bake", "mmd/io", "mmd/export", "mmd/physics", "mmd/pose",
                                       "mmd/motion", "mmd/model"};
    t["mmd"] = mmd;
    t["mmd"].insert({"core", "platform"});
    t["unity"] = t["mmd"];
    t["unity"].insert("mmd");
    t["fbx/base"] = {"platform"};
    t["fbx/object"] = {"fbx/base", "platform"};
    // One layer in two folders: fbx/anim (see SharedLayers) counts as fbx/scene.
    t["fbx/scene"] = {"fbx/object", "fbx/base", "platform"};
    t["fbx/io"] = {"fbx/scene", "fbx/object", "fbx/base", "platform"};
    t["export"] = {"fbx/io", "fbx/scene", "fbx/object", "fbx/base",
                   "mmd", "core", "platform"};
    t["export"].insert(mmd.begin(), mmd.end());
    t["cli"] = {"export", "fbx/io", "fbx/scene", "fbx/object", "fbx/base",
                "unity", "mmd", "core", "platform"};
    t["cli"].insert(mmd.begin(), mmd.end());
    // Tests sit beside the folder they test and may use the shared fixtures.
    std::vector<std::string> folders;
    for (const auto& [folder, deps] : t) folders.push_back(folder);
    for (const auto& folder : folders) {
      std::set<std::string> deps = t[folder];
      deps.insert(folder);
      deps.insert("tests/fixtures");
      t["tests/" + folder] = deps;
    }
    // A model-side test may set its model up through any model-side folder
    // (a physics test loads its model with the reader) and use the rigs of
    // the other model-side test folders.
    for (const auto& folder : mmd) {
      std::set<std::string> deps = t["tests/mmd"];
      for (const auto& other : mmd) deps.insert("tests/" + other);
      t["tests/" + folder] = deps;
    }
    std::set<std::string> below_cli = t["cli"];
    below_cli.insert("cli");
    t["tests/fixtures"] = below_cli;
    t["tests/layers"] = {};
    // Benchmarks and fuzz targets sit above everything and may use the
    // tests' helpers; nothing may include them.
    std::set<std::string> top;
    for (const auto& [folder, deps] : t) top.insert(folder);
    t["bench"] = top;
    t["fuzz"] = top;
    return t;
  }();
  return table;
}

// Folders that are part of another folder's layer (and library).
inline const std::map<std::string, std::string>& SharedLayers() {
  static const std::map<std::string, std::string> shared = {
      {"fbx/anim", "fbx/scene"},
      {"tests/fbx/anim", "tests/fbx/scene"},
  };
  return shared;
}

// The layer a known folder belongs to.
inline std::string LayerOf(const std::string& folder) {
  const auto it = SharedLayers().find(folder);
  return it == SharedLayers().end() ? folder : it->second;
}

// The known folder a repository-relative path lies in (the longest match), or "".
inline std::string FolderOf(const std::string& path) {
  std::string best;
  auto consider = [&](const std::string& folder) {
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/' && folder.size() > best.size()) {
      best = folder;
    }
  };
  for (const auto& [folder, deps] : AllowedIncludes()) consider(folder);
  for (const auto& [folder, layer] : SharedLayers()) consider(folder);
  return best;
}

}  // namespace layers
