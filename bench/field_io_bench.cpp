// Text FBX output speed: numbers per second through the field layer into a
// real file (array elements and single values).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"

namespace {

// Returns an empty string when the folder could not be made.
std::string ScratchFolder()
{
    std::string pattern = "/tmp/fieldio-bench-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// The fixed seed (1) gives every run and every benchmark the same numbers, uniform in [-100, 100).
std::vector<double> Values(size_t n)
{
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<double> v(n);
    for (double& x : v) x = u(random);
    return v;
}

// Writes one text file per iteration; body emits the fields.
template <class Body>
void WriteFiles(benchmark::State& state, const char* fileName, Body body)
{
    // The folder is made once; each iteration recreates the same file in it, so disk use stays at
    // one file.
    std::string folder = ScratchFolder();
    std::string name = folder + "/" + fileName;
    for (auto _ : state) {
        FbxStatus status;
        FbxFieldIO io(&status);
        io.ProjectCreate(name.c_str(), nullptr, 7400, false, false);
        // FBX 7 mode is switched on only after the project is created, before any field is
        // written.
        io.SetFbx7Mode(true);
        body(io);
        // A failed close skips the benchmark with the message from the status that io was given.
        if (!io.CloseFile()) state.SkipWithError(status.GetMessage().Buffer());
    }
    // Items are the values written: with range 3,000,000, each iteration counts 3,000,000 numbers.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    unlink(name.c_str());
    rmdir(folder.c_str());
}

void BM_TextArrayDoubles(benchmark::State& state)
{
    std::vector<double> values = Values(static_cast<size_t>(state.range(0)));
    WriteFiles(state, "array.fbx", [&](FbxFieldIO& io) {
        io.FieldWriteBegin("Vertices");
        // 3,000,000 values make 1,000,000 rows of 3; a count that is not a multiple of 3 would
        // drop the last one or two values.
        io.FieldWriteArrayD(static_cast<int>(values.size() / 3), values.data(), 3);
        io.FieldWriteEnd();
    });
}
BENCHMARK(BM_TextArrayDoubles)->Arg(3000000)->Unit(benchmark::kMillisecond);

void BM_TextArrayFloats(benchmark::State& state)
{
    std::vector<double> doubles = Values(static_cast<size_t>(state.range(0)));
    // The floats are the same random doubles narrowed, so both array benchmarks write the same
    // values.
    std::vector<float> values(doubles.begin(), doubles.end());
    WriteFiles(state, "floats.fbx", [&](FbxFieldIO& io) {
        io.FieldWriteBegin("KeyValueFloat");
        io.FieldWriteArrayF(static_cast<int>(values.size()), values.data());
        io.FieldWriteEnd();
    });
}
BENCHMARK(BM_TextArrayFloats)->Arg(3000000)->Unit(benchmark::kMillisecond);

void BM_TextSingleValues(benchmark::State& state)
{
    std::vector<double> values = Values(static_cast<size_t>(state.range(0)));
    WriteFiles(state, "values.fbx", [&](FbxFieldIO& io) {
        // The bound i + 2 < size keeps all three reads in range; 3,000,000 values give 1,000,000
        // "P" fields of one string and three doubles each.
        for (size_t i = 0; i + 2 < values.size(); i += 3) {
            io.FieldWriteBegin("P");
            io.FieldWriteS("Lcl Translation");
            io.FieldWriteD(values[i]);
            io.FieldWriteD(values[i + 1]);
            io.FieldWriteD(values[i + 2]);
            io.FieldWriteEnd();
        }
    });
}
BENCHMARK(BM_TextSingleValues)->Arg(3000000)->Unit(benchmark::kMillisecond);

} // namespace
