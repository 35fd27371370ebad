// The model XML: the sample model's document checked by an independent XML
// parser, the signature and CR LF lines, escaping, the PMX bone rows, the
// extra bones, roles, and the PMD rows on a model built in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/BoneModel.h"
#include "tests/unity/side_file_support.h"
#include "unity/ModelXml.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Builds the XML in memory rather than through a file, so tests can search the text directly; the
// result is copied out of the builder's view into a std::string the caller owns.
std::string Document(const PMXModel& model, const XMLConfig& config) {
  return std::string(BuildModelXml(model, config, CpuCeiling()).view());
}

// A plain substring test; it says nothing about where the piece sits or how many times it occurs.
bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The document of one element: from its start tag to its end tag.
std::string ElementAt(const std::string& text, size_t from, const std::string& name) {
  // The slice runs from the first start tag at or after `from` up to, but not including, the first
  // end tag after it, so a nested element of the same name would cut it short. Callers pass
  // `text.find(x) - 30` to start just before a name line. If `x` is absent, that start wraps to a
  // huge unsigned value, the search finds nothing, and the empty result makes the caller's
  // ASSERT_FALSE(empty) fail.
  size_t start = text.find("<" + name + ">", from);
  if (start == std::string::npos) return "";
  size_t end = text.find("</" + name + ">", start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

// Runs xmllint on a file; the exit code and what it printed.
int XmlLint(const std::string& path, std::string* output) {
  // The path is wrapped in single quotes for the shell, and 2>&1 sends xmllint's diagnostics into
  // the pipe so they reach `output` and the failure message.
  const std::string command = "xmllint --noout '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // -1 marks a pipe that could not be opened, which is distinct from a zero status.
  if (!pipe) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  // pclose gives the shell's termination status, which is zero only when xmllint exited with zero;
  // any other value is reported as it stands.
  return pclose(pipe);
}

// Each test gets a fresh temporary folder, config and model. Load overwrites the config, then
// fills the model from an in-memory fixture.
class ModelXmlTest : public testing::Test {
 protected:
  void Load(const PmxModel& fixture) {
    config = DefaultConfig(folder.File("out.fbx"));
    ASSERT_TRUE(LoadNamedModel(model, fixture, config));
  }

  TestFolder folder;
  XMLConfig config;
  PMXModel model;
};

// This checks the signature, the line endings and the list order on the full sample model, and has
// xmllint confirm the file is well formed.
TEST_F(ModelXmlTest, SampleModelIsWellFormedWithSignatureAndCrLf) {
  // A missing xmllint fails the test rather than skipping it, so the well-formedness check cannot
  // pass unnoticed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    FAIL() << "xmllint is missing: install libxml2-utils (make deps)";
  }
  config = DefaultConfig(folder.File("mannequin.fbx"));
  // This adds the extra Char bone, so its row is part of the written file.
  config.globalSettings.dummyCharBoneFlag = 1;
  {
    // The guard only covers the importer call; stdout comes back when the block ends.
    QuietStdout quiet;
    // The sample's path is made by joining the u"" literal with the source-folder macro at compile
    // time.
    ASSERT_TRUE(PMXImporter::Load(model, config, WideString(u"" VELDRUN_SOURCE_DIR "/samples/mannequin.pmx"), false,
                                  nullptr));
  }
  PrepareExportNames(model, config, CpuCeiling());
  // Text XML 1.0 cannot hold: a control character and a lone surrogate.
  model.commentEn = WideString(u"bad \x01 text ") + WideString(std::u16string(1, char16_t(0xD800)));
  const std::string path = folder.File("mannequin.xml");
  ASSERT_TRUE(WriteModelXmlAlone(model, config, path));

  // The file is read as raw bytes so that every CR reaches the line-ending loop unchanged.
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_GT(text.size(), 3u);
  // The file must open with the UTF-8 byte order mark before the declaration.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // The declaration is 38 characters plus CR LF, which is 40 bytes from offset 3.
  EXPECT_EQ(text.substr(3, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  size_t lines = 0;
  // Every LF must follow a CR, and every CR must be followed by an LF. The `i > 0` and `i + 1 <
  // size` guards keep the checks inside the text when it starts with LF or ends with CR.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lines;
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    } else if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  // The line count only shows that the whole model was written, not a stub.
  EXPECT_GT(lines, 1000u);
  // The last 13 bytes are the root end tag (11) plus CR LF.
  EXPECT_EQ(text.substr(text.size() - 13), "</MMDModel>\r\n");

  std::string lint;
  EXPECT_EQ(XmlLint(path, &lint), 0) << lint;

  // The nine lists in order, directly under the root.
  size_t at = 0;
  // Each search starts one byte past the previous hit, so the lists must appear in this order. The
  // four spaces after CR LF hold each match to the first level under the root.
  for (const char* list : {"globalSettings", "textureList", "materialList", "boneList", "ikList", "morphList",
                           "displayFrameList", "rigidBodyList", "jointList"}) {
    size_t found = text.find("\r\n    <" + std::string(list), at);
    ASSERT_NE(found, std::string::npos) << list;
    at = found + 1;
  }
  EXPECT_TRUE(Contains(text, "<commentEn>bad&#x20;\xEF\xBF\xBD&#x20;text&#x20;\xEF\xBF\xBD</commentEn>"));
  // Thumb-base bones carry Mecanim names whose spaces stay spaces.
  EXPECT_TRUE(Contains(text, "<humanType>Left Thumb Proximal</humanType>"));
  EXPECT_TRUE(Contains(text, "<humanType>Right Thumb Proximal</humanType>"));
}

// The written file is the document as built, byte for byte, though it
// reaches its temporary in many pieces as it is made: names of elements
// open across pieces (the root, the list, the frame) close as they opened.
TEST_F(ModelXmlTest, TheFileWrittenInPiecesIsTheDocumentBuilt) {
  // A model this large makes the writer emit many pieces, including open elements that span piece
  // boundaries.
  Load(DisplayItemsModel(20000));  // some 2.5 MB, forty pieces and more
  const std::string path = folder.File("out.xml");
  ASSERT_TRUE(WriteModelXmlAlone(model, config, path));
  // The same model is built again in memory; the file must equal this text byte for byte.
  const std::string built = Document(model, config);
  ASSERT_GT(built.size(), 2000000u);
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The comparison goes through EXPECT_TRUE, so a mismatch prints only the two sizes instead of
  // megabytes of text.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == built) << bytes.size() << " bytes against " << built.size();
  EXPECT_EQ(built.substr(built.size() - 13), "</MMDModel>\r\n");
}

TEST_F(ModelXmlTest, GlobalSettingsAndMaterials) {
  PmxModel fixture = SmallPmxModel();
  // The name checks escaping: spaces become &#x20; and the ampersand becomes &amp;, as the
  // expected modelNameJp line shows.
  fixture.name = "A & B";
  Load(fixture);
  const std::string text = Document(model, config);
  // Floats are printed with six decimals, each element sits on its own CR LF line, and the indent
  // grows by four spaces per level.
  EXPECT_TRUE(Contains(text,
                       "    <globalSettings>\r\n"
                       "        <fileType>PMX</fileType>\r\n"
                       "        <fileVersion>2.000000</fileVersion>\r\n"
                       "        <modelNameJp>A&#x20;&amp;&#x20;B</modelNameJp>\r\n"
                       "        <modelNameEn>Test</modelNameEn>\r\n"
                       "        <commentJp>コメント</commentJp>\r\n"
                       "        <commentEn>comment</commentEn>\r\n"
                       "        <numVertex>8</numVertex>\r\n"
                       "        <numIndex>12</numIndex>\r\n"
                       "        <vertexScale>8.000000</vertexScale>\r\n"
                       "        <importScale>0.010000</importScale>\r\n"
                       "    </globalSettings>\r\n"));
  EXPECT_TRUE(Contains(text, "<fileName>body.png</fileName>"));
  EXPECT_TRUE(Contains(text, "<fileName>sub\\face.spa</fileName>"));
  // The material name is the material's index as text. Searching from 200 bytes before it catches
  // the enclosing Material start tag.
  const std::string top = ElementAt(text, text.find("<materialName>1</materialName>") - 200, "Material");
  ASSERT_FALSE(top.empty());
  for (const char* line : {"<nameJp>上</nameJp>", "<sphereMode>None</sphereMode>", "<toonID>0</toonID>",
                           "<textureID>-1</textureID>", "<toonTextureID>2</toonTextureID>", "<flags>1</flags>",
                           "<isDrawBothFaces>1</isDrawBothFaces>", "<isDrawEdge>0</isDrawEdge>",
                           "<numIndex>3</numIndex>"}) {
    EXPECT_TRUE(Contains(top, line)) << line;
  }
  EXPECT_TRUE(Contains(text, "<sphereMode>Adding</sphereMode>"));
  EXPECT_TRUE(Contains(text,
                       "            <diffuse>\r\n"
                       "                <r>0.800000</r>\r\n"
                       "                <g>0.800000</g>\r\n"
                       "                <b>0.800000</b>\r\n"
                       "                <a>1.000000</a>\r\n"
                       "            </diffuse>\r\n"));
}

TEST_F(ModelXmlTest, PmxBoneRowsFollowTheFlags) {
  PmxModel fixture = SmallPmxModel();
  fixture.bones[1].name = "a b&c";
  Load(fixture);
  const std::string text = Document(model, config);
  // Searching from offset 0, the first Bone element is the center bone.
  const std::string center = ElementAt(text, 0, "Bone");
  // The escaped form of "a b&c" is what locates the second bone's row.
  const std::string lower = ElementAt(text, text.find("<nameJp>a&#x20;b&amp;c</nameJp>") - 30, "Bone");
  ASSERT_FALSE(center.empty());
  ASSERT_FALSE(lower.empty());

  // Tail bone (bit 0 set): the bone's index, no offset.
  EXPECT_TRUE(Contains(center, "<destination>1</destination>"));
  // A tail given as a bone yields destinationBoneID and no destinationOrigin, while a tail offset
  // yields the reverse, so the two are mutually exclusive.
  EXPECT_TRUE(Contains(center, "<destinationBoneID>1</destinationBoneID>"));
  EXPECT_FALSE(Contains(center, "destinationOrigin"));
  EXPECT_TRUE(Contains(center, "<isTranslate>1</isTranslate>"));
  // Inheritance, weight and fixed-axis rows appear only when their flags are set, as the
  // upper-body and knee checks below confirm.
  EXPECT_FALSE(Contains(center, "inherenceParentBoneID"));
  EXPECT_FALSE(Contains(center, "inherenceWeight"));
  EXPECT_FALSE(Contains(center, "fixedAxis"));
  EXPECT_TRUE(Contains(center, "<originalParentBoneID>-1</originalParentBoneID>"));
  EXPECT_TRUE(Contains(center, "<additionalFlags>0</additionalFlags>"));

  // Tail offset (bit 0 clear) and local axes, in file coordinates.
  EXPECT_TRUE(Contains(lower,
                       "            <destinationOrigin>\r\n"
                       "                <x>0.000000</x>\r\n"
                       "                <y>-1.000000</y>\r\n"
                       "                <z>0.000000</z>\r\n"
                       "            </destinationOrigin>\r\n"));
  EXPECT_FALSE(Contains(lower, "destinationBoneID"));
  EXPECT_TRUE(Contains(lower, "<isLocalAxis>1</isLocalAxis>"));
  EXPECT_TRUE(Contains(lower, "<localAxisX>"));
  EXPECT_TRUE(Contains(lower, "<z>0.500000</z>")) << "origin with the file's Z";

  // The knee is the one bone with an angle limit, so it alone has additionalFlags 1 and a
  // fixedAxis row.
  const std::string knee = ElementAt(text, text.find("<nameJp>左ひざ</nameJp>") - 30, "Bone");
  EXPECT_TRUE(Contains(knee, "<additionalFlags>1</additionalFlags>"));
  EXPECT_TRUE(Contains(knee, "<isLimitAngleX>1</isLimitAngleX>"));
  EXPECT_TRUE(Contains(knee, "<fixedAxis>"));
  const std::string upper = ElementAt(text, text.find("<nameJp>上半身</nameJp>") - 30, "Bone");
  EXPECT_TRUE(Contains(upper, "<inherenceParentBoneID>1</inherenceParentBoneID>"));
  EXPECT_TRUE(Contains(upper, "<inherenceWeight>0.500000</inherenceWeight>"));
  EXPECT_TRUE(Contains(upper, "<isTransformAfterPhysics>1</isTransformAfterPhysics>"));
  const std::string ankle = ElementAt(text, text.find("<nameJp>左足首</nameJp>") - 30, "Bone");
  EXPECT_TRUE(Contains(ankle, "<externalID>0</externalID>"));
}

TEST_F(ModelXmlTest, RolesAndHumanTypeTexts) {
  Load(SmallPmxModel());
  PMXBone& bone = *model.bones[0];
  // Code 1 maps to HipMaster. Code 9 has no text, so its element is written empty rather than left
  // out.
  bone.bodyBoneType = 1;
  bone.legBoneType = 9;  // no text for this code
  // Human type 55 lies past the last named code (54), so its element is written empty. Code 26 on
  // bone 1 gives "Left Thumb Intermediate".
  bone.humanType = 55;
  model.bones[1]->humanType = 26;
  const std::string text = Document(model, config);
  const std::string center = ElementAt(text, 0, "Bone");
  EXPECT_TRUE(Contains(center, "<bodyBoneType>HipMaster</bodyBoneType>"));
  EXPECT_TRUE(Contains(center, "<legBoneType></legBoneType>"));
  EXPECT_TRUE(Contains(center, "            <humanType></humanType>\r\n"));
  EXPECT_FALSE(Contains(center, "armBoneType"));
  EXPECT_TRUE(Contains(text, "<humanType>Left Thumb Intermediate</humanType>"));
}

TEST_F(ModelXmlTest, ExtraBonesComeAfterTheFileBones) {
  config = DefaultConfig(folder.File("out.fbx"));
  config.globalSettings.dummyCharBoneFlag = 1;
  ASSERT_TRUE(LoadNamedModel(model, MannequinPmxModel(), config));
  const std::string text = Document(model, config);
  // 2147483648 is 0x80000000 in decimal. The search pins the root's row to start with its flags
  // and names.
  size_t at = text.find("<Bone>\r\n            <additionalFlags>2147483648</additionalFlags>\r\n"
                        "            <nameJp>ルート</nameJp>\r\n            <nameEn>Root</nameEn>\r\n");
  ASSERT_NE(at, std::string::npos);
  // No origin row follows the root, so every file bone must come before the extra bones.
  EXPECT_EQ(text.find("<origin>", at), text.npos) << "no file bone after the extra bones";
  // These are 0xC0000000, 0x08000000 and 0x88000000 in decimal. Each search starts at the previous
  // hit, so Char, LeftThumb0M and RightThumb0M must follow the root in that order.
  for (const char* flags : {"3221225472", "134217728", "2281701376"}) {
    size_t next = text.find(std::string("<additionalFlags>") + flags + "</additionalFlags>", at);
    ASSERT_NE(next, std::string::npos) << flags;
    at = next;
  }
  const std::string left = ElementAt(text, text.find("<nameEn>LeftThumb0M</nameEn>") - 150, "Bone");
  EXPECT_TRUE(Contains(left, "<handBoneType>Finger1</handBoneType>"));
  EXPECT_FALSE(Contains(left, "boneType>Rotate"));  // PMD rows only for PMD models
  EXPECT_FALSE(Contains(left, "<flags>"));
}

TEST_F(ModelXmlTest, ListsOfIKMorphsFramesBodiesAndJoints) {
  Load(SmallPmxModel());
  std::string text = Document(model, config);
  // The expected block also fixes the field order within IK and IKLink, down to the first
  // lower-limit value.
  EXPECT_TRUE(Contains(text,
                       "        <IK>\r\n"
                       "            <destBoneID>5</destBoneID>\r\n"
                       "            <targetBoneID>4</targetBoneID>\r\n"
                       "            <iteration>40</iteration>\r\n"
                       "            <constraintAngle>2.000000</constraintAngle>\r\n"
                       "            <ikLinkList>\r\n"
                       "                <IKLink>\r\n"
                       "                    <boneID>3</boneID>\r\n"
                       "                    <hasAngularLimit>1</hasAngularLimit>\r\n"
                       "                    <lowerLimit>\r\n"
                       "                        <x>-3.141593</x>\r\n"));
  // A link without a limit closes straight after hasAngularLimit, with no limit rows.
  EXPECT_TRUE(Contains(text,
                       "                <IKLink>\r\n"
                       "                    <boneID>2</boneID>\r\n"
                       "                    <hasAngularLimit>0</hasAngularLimit>\r\n"
                       "                </IKLink>\r\n"));
  // indexList only for group, bone and material morphs.
  const std::string blink = ElementAt(text, text.find("<nameJp>まばたき</nameJp>") - 30, "Morph");
  EXPECT_TRUE(Contains(blink, "<morphCategory>Eye</morphCategory>"));
  EXPECT_TRUE(Contains(blink, "<morphType>Vertex</morphType>"));
  EXPECT_FALSE(Contains(blink, "indexList"));
  const std::string material = ElementAt(text, text.find("<nameJp>材質</nameJp>") - 30, "Morph");
  EXPECT_TRUE(Contains(material, "<indexList>\r\n                <int>-1</int>\r\n                <int>1</int>\r\n"));
  // expType belongs to PMD morph rows only, so a PMX model must not have it.
  EXPECT_FALSE(Contains(text, "<expType>"));

  EXPECT_TRUE(Contains(text, "<type>Morph</type>\r\n                    <index>5</index>"));
  const std::string hip = ElementAt(text, text.find("<rigidBodyList>"), "RigidBody");
  // 65535 is the 0xFFFF mask written as decimal. The first RigidBody after the list tag is the
  // hip.
  for (const char* line : {"<boneID>1</boneID>", "<collisionMask>65535</collisionMask>", "<shapeType>Box</shapeType>",
                           "<shapeDepth>2.000000</shapeDepth>", "<rigidBodyType>0</rigidBodyType>",
                           "<freezed>0</freezed>"}) {
    EXPECT_TRUE(Contains(hip, line)) << line;
  }
  EXPECT_TRUE(Contains(hip, "<rotation>\r\n                <x>0.100000</x>\r\n                <y>0.200000</y>\r\n"));
  const std::string j1 = ElementAt(text, text.find("<jointList>"), "Joint");
  EXPECT_TRUE(Contains(j1, "<jointType>Spring6DOF</jointType>"));
  EXPECT_TRUE(Contains(j1, "<limitPosFrom>\r\n                <x>0.000000</x>\r\n                <y>0.000000</y>\r\n"
                           "                <z>-1.000000</z>"));
  EXPECT_TRUE(Contains(j1, "<limitRotTo>\r\n                <x>0.000000</x>\r\n                <y>0.300000</y>\r\n"));

  // Without joints the document ends with the empty list.
  model.joints.Release();
  text = Document(model, config);
  // The last 32 bytes are the 19-byte "    <jointList />" line with its CR LF, plus the 13-byte
  // root end tag.
  EXPECT_EQ(text.substr(text.size() - 32), "    <jointList />\r\n</MMDModel>\r\n");
}

// A PMD-shaped model built in memory, without the PMD reader: bone and
// morph rows of PMD, and shared toons listed after the textures.
TEST(ModelXml, PmdRowsAndToonTextures) {
  TestFolder folder;
  XMLConfig config = DefaultConfig(folder.File("pmd.fbx"));
  PMXModel model;
  model.fileType = kFileTypePMD;
  model.fileVersion = 1.0f;
  // The lambda gives each texture only a path, which is all the textureList rows check.
  auto texture = [](const char16_t* name) {
    auto t = std::make_shared<PMXTexture>();
    t->path = WideString(name);
    return t;
  };
  model.textures.PushBack(texture(u"a.bmp"));
  model.textures.PushBack(texture(u"b.bmp"));
  model.toonTextures.PushBack(texture(u"toon0.bmp"));
  model.toonTextures.PushBack(texture(u"toon01.bmp"));
  model.toonTextures.PushBack(texture(u"toon02.bmp"));
  // Every material stores toonTextureID 5. Toon 2 lies inside the three-entry toon list, toon 0
  // means the material's own toon, and toon 7 lies past the list, which tests the three ways the
  // ID is chosen.
  for (uint8_t toon : {2, 0, 7}) {
    auto m = std::make_shared<PMXMaterial>(&model);
    m->toonID = toon;
    m->toonTextureID = 5;
    model.materials.PushBack(m);
  }
  auto bone = std::make_shared<PMXBone>(&model);
  bone->index = 0;
  // Bone type 9 is written as FollowRotate. PMD rows carry boneType, targetBoneID, childBoneID and
  // followCoef in place of the PMX flags row.
  bone->boneType = 9;
  bone->targetBoneID = 3;
  bone->childBoneID = -1;
  bone->followCoef = 0.25f;
  model.bones.PushBack(bone);
  auto morph = std::make_shared<PMXMorph>(&model);
  morph->morphType = kMorphVertex;
  // Category 3 is written as expType Lip, and PMD morphs have neither morphType nor indexList
  // rows.
  morph->morphCategory = 3;
  model.morphs.PushBack(morph);
  // The root's rows expect RotateAndMove with flags 0x80000000, and the left thumb's expect Rotate
  // with flags 0x08000000 (134217728).
  auto root = std::make_shared<PMXBone>(&model);
  root->nameEn = WideString(u"Root");
  model.rootBone = root;
  auto thumb = std::make_shared<PMXBone>(&model);
  model.leftThumbBone = thumb;

  const std::string text = Document(model, config);
  EXPECT_TRUE(Contains(text, "<fileType>PMD</fileType>"));
  size_t toons = text.find("<fileName>toon0.bmp</fileName>");
  EXPECT_GT(toons, text.find("<fileName>b.bmp</fileName>"));
  EXPECT_NE(text.find("<fileName>toon02.bmp</fileName>", toons), std::string::npos);
  // Toon 2 is entry 2 of the toon list: textureList position 2 + 2.
  const std::string first = ElementAt(text, 0, "Material");
  EXPECT_TRUE(Contains(first, "<toonTextureID>4</toonTextureID>"));
  const std::string second = ElementAt(text, text.find("<materialName>1</materialName>") - 100, "Material");
  EXPECT_TRUE(Contains(second, "<toonTextureID>5</toonTextureID>"));  // own toon: as stored
  const std::string third = ElementAt(text, text.find("<materialName>2</materialName>") - 100, "Material");
  EXPECT_TRUE(Contains(third, "<toonTextureID>5</toonTextureID>"));  // beyond the toon list: as stored

  const std::string file = ElementAt(text, text.find("<boneList>"), "Bone");
  for (const char* line : {"<boneType>FollowRotate</boneType>", "<targetBoneID>3</targetBoneID>",
                           "<childBoneID>-1</childBoneID>", "<followCoef>0.250000</followCoef>"}) {
    EXPECT_TRUE(Contains(file, line)) << line;
  }
  EXPECT_FALSE(Contains(file, "<flags>"));
  EXPECT_TRUE(Contains(text, "<additionalFlags>2147483648</additionalFlags>"));
  EXPECT_TRUE(Contains(text, "<boneType>RotateAndMove</boneType>"));
  EXPECT_TRUE(Contains(text, "<additionalFlags>134217728</additionalFlags>"));
  EXPECT_TRUE(Contains(text, "<boneType>Rotate</boneType>"));
  EXPECT_TRUE(Contains(text, "<expType>Lip</expType>"));
  EXPECT_FALSE(Contains(text, "morphType"));
  EXPECT_FALSE(Contains(text, "indexList"));
}

TEST(ModelXml, EnumerationTexts) {
  // Each case pairs a text function with a code. Codes outside a function's table, including
  // negative ones, must give the empty string.
  struct Case {
    NarrowString (*name)(int32_t);
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {FileTypeName, 1, "PMD"},           {FileTypeName, 0, ""},           {SphereModeName, 3, "SubTexture"},
      {MorphTypeName, 8, "Material"},     {MorphTypeName, 9, ""},          {MorphCategoryName, 4, "Other"},
      {DisplayItemTypeName, 1, "Morph"},  {ShapeTypeName, 2, "Capsule"},   {JointTypeName, 1, ""},
      {BoneTypeName, 6, "IKTarget"},      {BoneTypeName, -1, ""},          {BodyBoneTypeName, 4, "Neck"},
      {ArmBoneTypeName, 5, "Wrist"},      {LegBoneTypeName, 5, "Toes"},    {HandBoneTypeName, 4, "Finger3"},
      {HeadBoneTypeName, 3, "Eye"},       {HeadBoneTypeName, 0, ""},       {HumanTypeName, 1, "Hips"},
      {HumanTypeName, 24, "Jaw"},         {HumanTypeName, 54, "Right Little Distal"}, {HumanTypeName, 55, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.name(c.code).view()), c.text) << c.code;
}

}  // namespace
