// The texture list and the model queries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

// Entries are keyed by the exact path, so tex.png and TEX.png are two entries and a repeated path
// returns the same one. The format comes from the extension in lower case ("BMP" gives bmp), and
// .jpeg gives no format. A missing .sph file has no format but is still marked as a sphere, and is
// not additive.
TEST(TextureList, EntriesByExactPath) {
  PMXTextureLoader loader;
  WideString folder(u"/nowhere");
  auto a = loader.GetOrCreate(folder, WideString(u"tex.png"));
  auto b = loader.GetOrCreate(folder, WideString(u"TEX.png"));
  auto c = loader.GetOrCreate(folder, WideString(u"tex.png"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(loader.textures.count, 2u);
  EXPECT_EQ(std::string(a->format.c_str()), "png");
  EXPECT_EQ(loader.Get(1), b);
  // Indexes below 0 or at the count return null.
  EXPECT_FALSE(loader.Get(-1));
  EXPECT_FALSE(loader.Get(2));
  EXPECT_EQ(loader.IndexOf(b.get()), 1);

  auto jpeg = loader.GetOrCreate(folder, WideString(u"c.jpeg"));
  EXPECT_TRUE(jpeg->format.empty());
  EXPECT_EQ(jpeg->isSphere, 0);
  auto upper = loader.GetOrCreate(folder, WideString(u"D.BMP"));
  EXPECT_EQ(std::string(upper->format.c_str()), "bmp");
  auto missingSphere = loader.GetOrCreate(folder, WideString(u"b.sph"));
  EXPECT_TRUE(missingSphere->format.empty());
  EXPECT_EQ(missingSphere->isSphere, 1);
  EXPECT_EQ(missingSphere->isAdditiveSphere, 0);
}

// For sphere files the format comes from the file's first bytes, not its extension; each buffer is
// padded to 18 bytes.
TEST(TextureList, SphereMapsAreSniffed) {
  TestFolder dir;
  std::vector<uint8_t> bmp = {0x42, 0x4D};
  bmp.resize(18, 0);
  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(18, 0);
  std::vector<uint8_t> jpg = {0xFF, 0xD8};
  jpg.resize(18, 0);
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[16] = 32;
  tga[17] = 0x28;  // origin bits 2: top-left
  std::vector<uint8_t> badTga = tga;
  badTga[17] = 0x10;  // origin bits 1
  // Header bytes 2 and 16 set to 11 and 8 are still expected to read as tga.
  std::vector<uint8_t> grey(18, 0);
  grey[2] = 11;
  grey[16] = 8;
  dir.Write("a.spa", bmp);
  dir.Write("p.sph", png);
  dir.Write("j.sph", jpg);
  dir.Write("t.sph", tga);
  dir.Write("u.sph", badTga);
  dir.Write("g.sph", grey);
  // A 3-byte file is too short to identify, so it gets no format.
  dir.Write("short.sph", {0x42, 0x4D, 0});
  dir.Write("sub/w.sph", png);
  dir.Write("Mixed.SPH", jpg);
  // Opening a FIFO for reading blocks until a writer appears, so the empty result below shows the
  // loader never opens it. The folder named .sph likewise gets no format.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.sph").c_str(), 0600), 0);
  fs::create_directories(dir.path() + "/folder.sph");

  PMXTextureLoader loader;
  WideString folder = Wide(dir.path());
  auto format = [&](const char16_t* name) { return std::string(loader.GetOrCreate(folder, WideString(name))->format.c_str()); };
  EXPECT_EQ(format(u"a.spa"), "bmp");
  // a.spa was the first entry created, and the .spa extension marks it as an additive sphere.
  EXPECT_EQ(loader.Get(0)->isAdditiveSphere, 1);
  EXPECT_EQ(format(u"p.sph"), "png");
  EXPECT_EQ(format(u"j.sph"), "jpg");
  EXPECT_EQ(format(u"t.sph"), "tga");
  EXPECT_EQ(format(u"u.sph"), "");
  EXPECT_EQ(format(u"g.sph"), "tga");
  EXPECT_EQ(format(u"short.sph"), "");
  // Backslashes act as separators. Only the file-name part is matched regardless of case, so
  // Mixed.SPH is found as mixed.sph but SUB does not match sub.
  EXPECT_EQ(format(u"sub\\w.sph"), "png");   // Windows separator
  EXPECT_EQ(format(u"mixed.sph"), "jpg");    // name in another case
  EXPECT_EQ(format(u"SUB\\w.sph"), "");      // only the file name ignores case
  EXPECT_EQ(format(u"fifo.sph"), "");        // never opened
  EXPECT_EQ(format(u"folder.sph"), "");
}

// toon01.bmp is registered first, at index 0. AddDefaultToons reuses that entry for toon slot 1
// and creates the ten others, toon0 and toon2 to toon10: 1 + 10 = 11 loader entries, and 11 toon
// slots.
TEST(TextureList, DefaultToonsAfterTheFileTextures) {
  PMXModel model;
  model.textureLoader = std::make_shared<PMXTextureLoader>();
  model.textureLoader->GetOrCreate(model.folder, WideString(u"toon01.bmp"));
  model.AddDefaultToons();
  ASSERT_EQ(model.toonTextures.count, 11u);
  EXPECT_EQ(model.textureLoader->textures.count, 11u);
  EXPECT_EQ(Utf8(model.toonTextures[0]->path), "toon0.bmp");
  EXPECT_EQ(model.toonTextures[1], model.textureLoader->Get(0));
  EXPECT_EQ(Utf8(model.toonTextures[10]->path), "toon10.bmp");
}

TEST(ModelQueries, NamePassesAndLookups) {
  // Only the first three bone names are replaced; bones 3 to 5 and the morphs keep the fixture's
  // names.
  PmxModel desc = SmallPmxModel();
  desc.bones[0].name = "Arm";
  desc.bones[1].name = "Arm2";
  desc.bones[2].name = "XrmY";
  PMXModel model;
  FileBuffer buffer = BufferOf(WritePmx(desc));
  {
    const ConsoleCapture quiet;
    ASSERT_TRUE(PMXImporter::LoadBuffer(model, XMLConfig(), WideString(u"q.pmx"), buffer, false, nullptr));
  }

  // An exact name wins. Otherwise the first bone whose name contains the text is returned, so "Ar"
  // and "rm" both find Arm at index 0, ahead of Arm2 and XrmY.
  EXPECT_EQ(model.FindBoneByName(WideString(u"Arm2")), model.bones[1]);
  EXPECT_EQ(model.FindBoneByName(WideString(u"Ar")), model.bones[0]);
  EXPECT_EQ(model.FindBoneByName(WideString(u"rm")), model.bones[0]);
  // An exact match on either name beats a partial one: "Ar" partly matches bone 0, but "Arm2"
  // matches bone 1 exactly. With no exact match, the partial "rmY" finds XrmY.
  EXPECT_EQ(model.FindBoneByNames(WideString(u"nothing"), WideString(u"rmY")), model.bones[2]);
  EXPECT_EQ(model.FindBoneByNames(WideString(u"Ar"), WideString(u"Arm2")), model.bones[1]);  // exact wins
  EXPECT_EQ(model.FindBone(WideString(u"Arm2")), model.bones[1]);
  EXPECT_FALSE(model.FindBone(WideString(u"Ar")));

  // The flag turns partial matching on; with it off, the partial names find nothing.
  EXPECT_EQ(model.FindBoneForMotion(WideString(u"左足Ｉ"), true), model.bones[5]);
  EXPECT_FALSE(model.FindBoneForMotion(WideString(u"左足Ｉ"), false));
  EXPECT_EQ(model.FindMorphForMotion(WideString(u"まば"), true), model.morphs[0]);
  EXPECT_FALSE(model.FindMorphForMotion(WideString(u"まば"), false));

  EXPECT_EQ(model.FindBoneByIndex(3), model.bones[3]);
  EXPECT_FALSE(model.FindBoneByIndex(-1));
  EXPECT_FALSE(model.FindBoneByIndex(7));
  EXPECT_FALSE(model.FindBoneByNode(nullptr));
  // The test gives bone 4 a node pointer equal to its own address, which is only compared, so the
  // lookup is checked by pointer identity.
  model.bones[4]->fbxNode = reinterpret_cast<FbxNode*>(model.bones[4].get());
  EXPECT_EQ(model.FindBoneByNode(reinterpret_cast<FbxNode*>(model.bones[4].get())), model.bones[4]);

  // A bone matches if either its current or its saved hand type equals the one asked for, and its
  // name must also contain the text. "左" therefore picks bone 3, and "Xrm" picks bone 2 through
  // its saved type.
  model.bones[3]->handBoneType = 2;
  model.bones[2]->savedHandBoneType = 2;
  EXPECT_EQ(model.FindHandBone(2, WideString(u"左")), model.bones[3]);
  EXPECT_EQ(model.FindHandBone(2, WideString(u"Xrm")), model.bones[2]);
  EXPECT_FALSE(model.FindHandBone(3, WideString(u"左")));

  AlignedArray<SharedHandle<PMXBone>> children;
  // Bone 0 has three direct children. The second call, for bone 4, returns 0, so the output array
  // is reset on each call rather than appended to.
  model.GetChildBones(model.bones[0].get(), children);
  EXPECT_EQ(children.count, 3u);  // 下半身, 左足ＩＫ, 上半身
  model.GetChildBones(model.bones[4].get(), children);
  EXPECT_EQ(children.count, 0u);

  EXPECT_EQ(model.GetMorph(5), model.morphs[5]);
  EXPECT_FALSE(model.GetMorph(-1));
  EXPECT_FALSE(model.GetMorph(6));
}
