// Text FBX output speed of a converter-sized mesh body: 30,000 control
// points with their layer elements, written through the FBX 7 writer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxSceneModule.h"

namespace {

// A strip of triangles over a grid, with the converter's layer: normals,
// binormals, tangents and colours by control point, UVs by polygon vertex,
// materials by polygon.
FbxMesh* MakeMesh(FbxManager* manager, int points)
{
    // Control points lie in rows of 100, and each point also appends one normal, binormal,
    // tangent, colour and UV in the same loop, so every direct array holds exactly `points`
    // entries.
    FbxMesh* mesh = FbxMesh::Create(manager, "U_CharMesh");
    const int width = 100;
    mesh->InitControlPoints(points);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    FbxLayerElementBinormal* binormals = mesh->CreateElementBinormal();
    FbxLayerElementTangent* tangents = mesh->CreateElementTangent();
    FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
    FbxLayerElementUV* uvs = mesh->CreateElementUV("");
    // The four per-point elements map by control point; UVs map by polygon vertex through an index
    // array, whose entries point back into the per-point UV array.
    for (FbxLayerElement* e : {static_cast<FbxLayerElement*>(normals), static_cast<FbxLayerElement*>(binormals),
                               static_cast<FbxLayerElement*>(tangents), static_cast<FbxLayerElement*>(colors)})
        e->SetMappingMode(FbxLayerElement::eByVertex);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < points; ++i) {
        // Column and row come from i, e.g. i = 205 gives column 5, row 2, so x = 0.065 and y =
        // 0.034.
        double x = (i % width) * 0.013, y = (i / width) * 0.017;
        mesh->SetControlPointAt(FbxVector4(x, y, std::sin(x * 7.0) * 0.25), i);
        normals->GetDirectArray().Add(FbxVector4(0.1 * std::cos(x), 0.2, -0.97, 1));
        binormals->GetDirectArray().Add(FbxVector4(0, 0.97, 0.2, 1));
        tangents->GetDirectArray().Add(FbxVector4(0.99, 0, 0.1, 1));
        colors->GetDirectArray().Add(FbxColor(1, 1, 1, 1));
        uvs->GetDirectArray().Add(FbxVector2(x / 1.3, 1.0 - y / 5.1));
    }
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Only full rows are joined: 30,000 points give 300 rows, so 299 rows of 99 quads, two
    // triangles each, make 59,202 triangles; a partial last row gets none.
    for (int row = 0; row + 1 < points / width; ++row) {
        for (int col = 0; col + 1 < width; ++col) {
            // Quad corners, e.g. row 0, column 0 gives a = 0, b = 1, c = 100, d = 101.
            int a = row * width + col, b = a + 1, c = a + width, d = c + 1;
            const int triangles[2][3] = {{a, b, c}, {c, b, d}};
            for (const auto& t : triangles) {
                mesh->BeginPolygon();
                for (int corner : t) {
                    mesh->AddPolygon(corner);
                    uvs->GetIndexArray().Add(corner);
                }
                // One material index per triangle, cycling 0 to 6 by row.
                materials->GetIndexArray().Add(row % 7);
            }
        }
    }
    return mesh;
}

void BM_WriteConverterMesh(benchmark::State& state)
{
    // The modules are registered before the manager exists and removed in reverse order after it
    // is destroyed.
    FbxManager::AddModule(&FbxSceneModule());
    FbxManager::AddModule(&FbxIOModule());
    FbxManager* manager = FbxManager::Create();
    FbxIOBase* exporter = FbxIOBase::Create(manager, "Exporter");
    FbxMesh* mesh = MakeMesh(manager, static_cast<int>(state.range(0)));
    std::string pattern = "/tmp/mesh-bench-XXXXXX";
    // mkdtemp fills in the X's in place; if it fails, the file goes straight into /tmp.
    std::string folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    std::string name = folder + "/mesh.fbx";
    for (auto _ : state) {
        // A new writer each iteration, so the timing covers creating the file, writing the mesh
        // and destroying the writer.
        auto* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, 1, 0));
        if (!writer->FileCreate(name.c_str())) state.SkipWithError("file not created");
        writer->WriteMesh(mesh);
        delete writer;
    }
    // Items are control points, so the rate reads as points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    unlink(name.c_str());
    rmdir(folder.c_str());
    manager->Destroy();
    FbxManager::RemoveModule(&FbxIOModule());
    FbxManager::RemoveModule(&FbxSceneModule());
}
BENCHMARK(BM_WriteConverterMesh)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
