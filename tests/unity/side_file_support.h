#pragma once
// Shared set-up of the side-file tests: a scratch folder, models loaded
// in-process from PMX fixtures and named for export, and the parsed files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "core/OutputMessages.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/export/ExportNames.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"
#include "platform/OutputSet.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "unity/AnimBytes.h"
#include "unity/BytesFileWriter.h"
#include "unity/ExtraBytes.h"
#include "unity/ModelBytes.h"
#include "unity/ModelXml.h"

namespace VELDRUN::Testing {

// The configuration after defaults, with the output path given.
inline XMLConfig DefaultConfig(const std::string& outputPath) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  config.outputPath = Wide(outputPath);
  return config;
}

// Reads a PMX fixture into the model and names its bones for export, as
// the driver does before the side files are written.
inline bool LoadNamedModel(PMXModel& model, const PmxModel& description, const XMLConfig& config) {
  FileBuffer buffer = BufferOf(WritePmx(description));
  QuietStdout quiet;
  if (!PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/model.pmx"), buffer, false, nullptr)) {
    return false;
  }
  PrepareExportNames(model, config, CpuCeiling());
  return true;
}

// Parses a written side file; fails the test when it does not parse.
inline ChunkFile ParseFile(const std::string& path) {
  ChunkFile file;
  std::string error;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  EXPECT_FALSE(bytes.empty()) << path;
  EXPECT_TRUE(ParseChunkFile(bytes, file, &error)) << path << ": " << error;
  return file;
}

// One output written as a run writes it, alone: its folder opened (a folder
// that cannot take files refused with the run's line), the file written by
// `write` (given the run's set of outputs and a ceiling of ten minutes) and
// held, then put at its name as the run's commit does, with the driver's
// line for a file that could not be.
template <typename Write>
bool WrittenAlone(const std::string& path, Write write) {
  Platform::OutputSet outputs;
  int cause = 0;
  if (!outputs.OpenFolderOf(path, &cause)) {
    PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(path), cause);
    return false;
  }
  const CpuCeiling ceiling;
  bool written = write(outputs, ceiling);
  for (const Platform::OutputSet::Failure& failure : outputs.CommitAll()) {
    PrintOutputNotWritten(outputs, failure.target, failure.cause);
    written = false;
  }
  return written;
}

inline bool WriteModelXmlAlone(const PMXModel& model, const XMLConfig& config, const std::string& path) {
  return WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
    return WriteModelXml(model, config, path, outputs, ceiling);
  });
}
inline bool WriteModelBytesAlone(const PMXModel& model, const XMLConfig& config, const std::string& path) {
  return WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
    return WriteModelBytes(model, config, path, outputs, ceiling);
  });
}
inline bool WriteExtraBytesAlone(const PMXModel& model, const XMLConfig& config, const std::string& path) {
  return WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
    return WriteExtraBytes(model, config, path, outputs, ceiling);
  });
}
inline bool WriteAnimBytesAlone(const VMDMotion& motion, const std::string& path) {
  return WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
    return WriteAnimBytes(motion, path, outputs, ceiling);
  });
}

}  // namespace VELDRUN::Testing
