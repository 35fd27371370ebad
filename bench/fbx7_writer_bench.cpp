// Writing a converter-sized scene as an FBX 7 text file: 224 bones with six
// curves of 2,810 linear keys each (3.8 million keys) and a 30,000-vertex
// skinned mesh. The scene is built once; each iteration writes the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/io/Fbx7TestScenes.h"

namespace {

// The modules are added before the manager exists and removed only after it is destroyed, in
// reverse order; the scene and its 2,810-frame animation are built once, outside the timed loop,
// so each iteration times only the writing.
void BM_WriteConverterScene(benchmark::State& state)
{
    FbxManager::AddModule(&FbxSceneModule());
    FbxManager::AddModule(&FbxIOModule());
    FbxManager* manager = FbxManager::Create();
    FbxIOBase* exporter = FbxIOBase::Create(manager, "Exporter");
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    FbxScene* scene = FbxScene::Create(manager, "");
    fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 224, 30000, 8);
    fbx7_test_scenes::AddBoneAnimation(scene, made, "motion", 2810);

    std::string pattern = "/tmp/fbx7-writer-bench-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    // When mkdtemp fails the file goes straight into /tmp, and only the unlink below cleans up.
    const std::string path = std::string(folder ? folder : "/tmp") + "/scene.fbx";
    for (auto _ : state) {
        // A new writer each iteration, so every timed pass includes creating, writing and closing
        // the file.
        FbxWriter* writer = Fbx7WriterCreate(*manager, exporter, 1, 0);
        writer->SetIOSettings(settings);
        // The calls short-circuit: a failed FileCreate skips Write and FileClose, and the error
        // text comes from the exporter's status.
        if (!writer->FileCreate(path.c_str()) || !writer->Write(scene) || !writer->FileClose())
            state.SkipWithError(exporter->GetStatus().GetMessage().Buffer());
        delete writer;
    }
    // 224 bones × 6 curves × 2,810 keys = 3,776,640 keys.
    state.counters["keys"] = 224.0 * 6 * 2810;
    unlink(path.c_str());
    if (folder) rmdir(folder);
    manager->Destroy();
    FbxManager::RemoveModule(&FbxIOModule());
    FbxManager::RemoveModule(&FbxSceneModule());
}
// Wall time is reported, with CPU time summed over all of the process's threads.
BENCHMARK(BM_WriteConverterScene)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
