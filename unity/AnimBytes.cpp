/*
 * Writes a motion's morph tracks into an "ANM1" container through BytesFileWriter. The header
 * holds three ints: two fixed values, then the motion's last frame. One "MRPH" chunk follows, with
 * a record per track that gives its flags, its name's string index and its key count. Each
 * record's key frames and then its weights go to the variable pools. The built file is handed to
 * `outputs`, and the writer's pools are then released.
 */
#include "unity/AnimBytes.h"

#include "core/TextConvert.h"
#include "unity/BytesFileWriter.h"

namespace VELDRUN {

bool WriteAnimBytes(const VMDMotion& motion, const std::string& path, Platform::OutputSet& outputs,
                    const CpuCeiling& ceiling) {
  BytesFileWriter writer(ceiling);
  writer.SetMagic("ANM1");
  writer.PushHeaderInt(0);
  writer.PushHeaderInt(1);
  writer.PushHeaderInt(static_cast<int32_t>(motion.lastFrame));
  writer.StorePreRecordSizes();

  // With no morph tracks, no chunk is opened, and the file's chunk count is 0.
  if (motion.morphTracks.count) {
    writer.BeginChunk("MRPH");
    for (const MorphTrack& track : motion.morphTracks) {
      writer.BeginRecord();
      writer.PushInt(0);  // flags
      writer.PushInt(writer.AddString(WideToUtf8(track.Name())));
      writer.PushInt(static_cast<int32_t>(track.keys.count));
      // Frames and weights go as two separate runs, each `keys.count` long, so the reader finds
      // every frame of the track before its first weight.
      for (const MorphKey& key : track.keys) writer.PushVarInt(static_cast<int32_t>(key.frame));
      for (const MorphKey& key : track.keys) writer.PushVarFloat(key.weight);
      writer.EndRecord();
    }
  }

  const bool written = writer.WriteFile(path, outputs);
  // The pools are released whether or not the file was written.
  writer.Free();
  return written;
}

}  // namespace VELDRUN
