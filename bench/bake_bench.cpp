// The bake of one motion with physics and IK, recording and key reduction
// included: the longest real motion on the largest real model when the real
// files are present, else a two-minute walk (the sample walk repeated) on
// the sample model. Reports wall time per bake and the process's peak
// resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "mmd/Bake.h"
#include "mmd/PMXImporter.h"
#include "mmd/PhysicsWorld.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

const char* kRealData = VELDRUN_REALDATA_DIR;

WideString Wide(const std::string& s) { return Utf8ToWide(s.data(), static_cast<int64_t>(s.size())); }

std::vector<fs::path> RealFiles(const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(kRealData, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(kRealData, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string e = it->path().extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (it->is_regular_file() && e == ext) out.push_back(it->path());
  }
  return out;
}

// The sample walk (90 frames) repeated end to end: 40 walks, 3,600 frames.
std::unique_ptr<VMDMotion> LongSampleWalk() {
  const VmdDocument walk = SampleWalkMotion();
  VmdDocument d = walk;
  d.bones.clear();
  d.morphs.clear();
  for (uint32_t r = 0; r < 40; ++r) {
    for (VmdBoneKey k : walk.bones) {
      k.frame += r * 90;
      d.bones.push_back(k);
    }
    for (VmdMorphKey k : walk.morphs) {
      k.frame += r * 90;
      d.morphs.push_back(k);
    }
  }
  std::vector<uint8_t> bytes = WriteVmd(d);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  auto motion = std::make_unique<VMDMotion>();
  if (!motion->Parse(buffer)) return nullptr;
  return motion;
}

struct Workload {
  std::string model;
  std::unique_ptr<VMDMotion> motion;
  std::string label;
};

Workload Pick() {
  Workload w;
  std::vector<fs::path> models = RealFiles(".pmx"), motions = RealFiles(".vmd");
  if (!models.empty() && !motions.empty()) {
    fs::path largest = models.front();
    for (const fs::path& m : models)
      if (fs::file_size(m) > fs::file_size(largest)) largest = m;
    for (const fs::path& p : motions) {
      auto motion = std::make_unique<VMDMotion>();
      if (!motion->Load(Wide(p.string()))) continue;
      if (!w.motion || motion->lastFrame > w.motion->lastFrame) {
        w.motion = std::move(motion);
        w.label = largest.filename().string() + " + " + p.filename().string();
      }
    }
    if (w.motion) {
      w.model = largest.string();
      return w;
    }
  }
  w.model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  w.motion = LongSampleWalk();
  w.label = "mannequin.pmx + 40 x walk.vmd";
  return w;
}

// reduce: with the key reduction of the recorded frames (the whole bake as
// the export runs it), else recording only.
void Bake(benchmark::State& state, bool reduce) {
  Workload w = Pick();
  if (!w.motion) {
    state.SkipWithError("no motion");
    return;
  }
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  uint32_t bones = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_shared<PhysicsWorld>();
    world->Create(config);
    auto model = std::make_shared<PMXModel>();
    XMLConfig run = config;
    bool ok = PMXImporter::Load(*model, run, Wide(w.model), true, world);
    if (!ok) {
      state.SkipWithError("model did not load");
      return;
    }
    ApplyVertexScaleForHeight(run, model->boundingBoxSize.y);
    model->SetupPhysics();
    bones = model->bones.count;
    state.ResumeTiming();

    MotionRecorder recorder;
    if (reduce) {
      BakeMotionToRecorder(model, *w.motion, run, recorder);
    } else {
      BakeCallbacks callbacks;
      callbacks.begin = [&](PMXModel&, const BakeRange& r) { recorder.Setup(run, model, r.end - r.begin); };
      callbacks.frame = [&](PMXModel& m, const BakeFrame& f) { RecordBoneFrame(recorder, m, f.index); };
      BakeMotion(*model, *w.motion, run, callbacks);
    }
    benchmark::DoNotOptimize(recorder.rootRecord.get());

    state.PauseTiming();
    model->Clear();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.SetLabel(w.label);
  state.counters["frames"] = static_cast<double>(w.motion->lastFrame + 1);
  state.counters["bones"] = bones;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_BakeMotion(benchmark::State& state) { Bake(state, true); }
void BM_BakeMotionWithoutReduction(benchmark::State& state) { Bake(state, false); }

}  // namespace

BENCHMARK(BM_BakeMotion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BakeMotionWithoutReduction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
