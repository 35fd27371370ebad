// Appending keys the way the bake does (in time order, inside one edit
// block, each key added, given its value and switched to linear): the cost
// per key must stay flat as curves grow.
#include <benchmark/benchmark.h>

#include "fbx/anim/KFCurve.h"

namespace {

void AppendBakedKeys(benchmark::State& state)
{
    KFCurve::InitGlobals();
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        KFCurve* curve = KFCurve::Create();
        curve->BeginKeyEdit();
        for (int i = 0; i < keys; ++i)
        {
            FbxTime time(static_cast<int64_t>(i) * 1539538600LL); // 30 frames per second
            KFCurveKey key;
            key.Set(time, 0.0f);
            int index = curve->KeyAdd(time, key);
            curve->KeySetValue(index, static_cast<float>(i));
            curve->KeySetInterpolation(index, KFCurveFlag::Linear);
        }
        curve->EndKeyEdit();
        benchmark::DoNotOptimize(curve->KeyGetCount());
        KFCurve::Destroy(curve);
    }
    state.SetItemsProcessed(state.iterations() * keys);
    KFCurve::ReleaseGlobals();
}

} // namespace

BENCHMARK(AppendBakedKeys)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
