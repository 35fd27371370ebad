// Layer element arrays at the size of a large model's mesh: values appended
// one by one by the scene builder, then read back in one block by the writer.
#include "fbx/scene/FbxLayerElementArray.h"

#include <benchmark/benchmark.h>

namespace {

void AppendVector4(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        FbxLayerElementArrayTemplate<FbxVector4> normals;
        for (int i = 0; i < n; ++i)
            normals.Add(FbxVector4(i, 0.5, -i, 0));
        benchmark::DoNotOptimize(normals.GetDirectDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AppendVector4)->Arg(40000);

void AppendIndicesAndReadBack(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        FbxLayerElementArrayTemplate<int> indices;
        for (int i = 0; i < n; ++i)
            indices.Add(i);
        const int* data = indices.GetLocked(FbxLayerElementArray::eReadLock);
        long long sum = 0;
        for (int i = 0; i < n; ++i)
            sum += data[i];
        indices.Release(&data);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AppendIndicesAndReadBack)->Arg(120000);

}  // namespace
