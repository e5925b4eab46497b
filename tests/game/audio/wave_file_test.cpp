/*
 * Builds small RIFF files in memory and checks what WaveFile reads from them. A file is opened
 * first, with Open for PCM or OpenXma for XMA, and the format, samples, loop or voice description
 * is then asked of the same object. Damaged structure is answered with a status, while an XMA
 * format that the voice cannot take passes OpenXma and raises a disc error in GetXmaVoiceInit.
 * Several cases depend on exact byte offsets, so a change to the builders' layout must be carried
 * into them.
 */
#include "game/audio/wave_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/audio/game_audio_fixture.h"
#include "tests/game/foundation/disc_error_expect.h"

namespace game {
namespace {

using tools::RiffBuilder;

using WaveFileTest = testing::GameAudioTest;

// Makes stereo sound, so 4 frames are 8 samples or 16 bytes. The samples begin 0x0102, 0x0204,
// which gives the two bytes of each different values.
std::vector<uint8_t> Pcm16(uint32_t frames) {
  std::vector<int16_t> samples(frames * 2);
  for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(0x0102 * (i + 1));
  return tools::WritePcmWave(2, 48000, samples);
}

tools::XmaWave TwoStreams() {
  tools::XmaWave wave;
  wave.streams = {{44100, 2}, {44100, 1}};
  wave.loopCount = 3;
  wave.loopBegin = 1000;
  wave.loopEnd = 5000;
  wave.samples = 88200;
  wave.data.assign(4096, 0x5A);
  return wave;
}

// One file and the status its opening must return; xma chooses OpenXma over Open, and a status of
// 0 is success.
struct Malformed {
  const char* what;
  std::vector<uint8_t> bytes;
  bool xma;
  int32_t status;
};

// Every way a file can be wrong that the reader must answer with a status rather than a crash or
// a read past what the file holds.
TEST_F(WaveFileTest, MalformedFilesGiveTheirStatus) {
  RiffBuilder fmt_only;
  fmt_only.Chunk("fmt ", [](RiffBuilder& b) { tools::PcmFormatBody(b, 2, 48000); });
  RiffBuilder data_only;
  data_only.Chunk("data", [](RiffBuilder& b) { b.U32(0); });
  RiffBuilder huge_chunk;
  huge_chunk.Chunk("fmt ", [](RiffBuilder& b) { tools::PcmFormatBody(b, 2, 48000); });
  // The last argument replaces the size written in the header; the body is still 4 bytes. The body
  // starts at 12 + 24 + 8 = 0x2C, and 0x2C + 0xFFFFFFF0 wraps to 0x1C in 32 bits, which would send
  // a careless sum back inside the file.
  huge_chunk.Chunk(
      "JUNK", [](RiffBuilder& b) { b.U32(0); }, 0xFFFFFFF0u);
  huge_chunk.Chunk("data", [](RiffBuilder& b) { b.U32(0); });
  RiffBuilder padded;  // an odd chunk followed by a pad byte its size does not count
  padded.Chunk("fmt ", [](RiffBuilder& b) { tools::PcmFormatBody(b, 2, 48000); });
  padded.Chunk("LIST", [](RiffBuilder& b) { b.U8(1); });
  // The reader takes this byte as the start of the next header. The id is then off by one byte,
  // and the size is read as 0x0461, or 1,121, which runs past the end, so "data" is not found.
  padded.U8(0);
  padded.Chunk("data", [](RiffBuilder& b) { b.U32(0); });
  std::vector<uint8_t> cut_header = Pcm16(4);
  // The first 12 bytes are the RIFF header and the next 24 the whole "fmt " chunk.
  cut_header.resize(12 + 24 + 5);  // five bytes of the "data" header
  tools::XmaWave no_seek = TwoStreams();
  no_seek.withSeek = false;
  RiffBuilder avi;
  avi.Chunk("fmt ", [](RiffBuilder& b) { tools::PcmFormatBody(b, 2, 48000); });
  avi.Chunk("data", [](RiffBuilder& b) { b.U32(0); });

  const std::vector<Malformed> cases = {
      {"a good PCM file", Pcm16(16), false, 0},
      {"an empty file", {}, false, kWaveEndOfFile},
      {"a form other than WAVE", avi.Finish("AVI "), false, kWaveNotFound},
      {"no data chunk", fmt_only.Finish(), false, kWaveEndOfFile},
      {"no fmt chunk", data_only.Finish(), false, kWaveEndOfFile},
      {"a chunk header cut short", cut_header, false, kWaveEndOfFile},
      {"a chunk claiming 4 GiB", huge_chunk.Finish(), false, kWaveEndOfFile},
      {"an uncounted pad byte", padded.Finish(), false, kWaveEndOfFile},
      {"a good XMA file", tools::WriteXmaWave(TwoStreams()), true, 0},
      {"XMA without its seek chunk", tools::WriteXmaWave(no_seek), true, kWaveNotFound},
      {"XMA from a PCM file", Pcm16(16), true, kWaveNotFound},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is the same for each case, so the new bytes must take the place of the previous
    // ones.
    AddFile("game:\\case.wav", c.bytes);
    WaveFile file;
    EXPECT_EQ(c.xma ? file.OpenXma("game:\\case.wav", false) : file.Open("game:\\case.wav"),
              c.status);
  }
  WaveFile file;
  EXPECT_EQ(file.Open("game:\\absent.wav"), kWaveNotFound);
}

TEST_F(WaveFileTest, ChunkSizesAreCutToWhatTheFileHolds) {
  RiffBuilder b;
  b.Chunk("fmt ", [](RiffBuilder& c) { tools::PcmFormatBody(c, 1, 48000); });
  b.Chunk(
      "data",
      [](RiffBuilder& c) {
        for (int i = 0; i < 100; ++i) c.U8(static_cast<uint8_t>(i));
      },
      1000);
  AddFile("game:\\short.wav", b.Finish());
  WaveFile file;
  ASSERT_EQ(file.Open("game:\\short.wav"), 0);
  EXPECT_EQ(file.dataChunk().dataSize, 100u);
  // The filler shows which bytes the read leaves untouched.
  std::vector<uint8_t> bytes(1000, 0xEE);
  uint32_t read = 7;
  // Of the 100 bytes present, 2 remain from offset 98, although 1,000 are asked for. They are 98
  // and 99 in the file and come out swapped as one 16-bit sample.
  EXPECT_EQ(file.ReadPcmSamples(98, bytes.data(), 1000, &read), 0);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(bytes[0], 99);  // swapped into console order
  EXPECT_EQ(bytes[1], 98);
  EXPECT_EQ(bytes[2], 0xEE);
  // At and past the end nothing is read, and nothing wraps round.
  for (uint32_t position : {100u, 101u, 0xFFFFFFF0u}) {
    read = 7;
    // With the last position, 0xFFFFFFF0 + 16 is 0 in 32 bits, so a limit test on that sum would
    // let the read through. The count starts at 7 to show that the call itself writes the 0.
    EXPECT_EQ(file.ReadPcmSamples(position, bytes.data(), 16, &read), 0);
    EXPECT_EQ(read, 0u);
  }
}

// The sampler chunk names the loop's first and last frames; the region read back ends after the
// last. A file without the chunk, with no loop in it or with a chunk too short for one has none.
TEST_F(WaveFileTest, TheSampleLoopIsTheRegionTheSamplerChunkNames) {
  const std::vector<int16_t> samples(2 * 100, 7);
  AddFile("game:\\loop.wav", tools::WritePcmWave(2, 48000, samples, std::pair{10u, 90u}));
  WaveFile file;
  ASSERT_EQ(file.Open("game:\\loop.wav"), 0);
  uint32_t start = 0, end = 0;
  EXPECT_EQ(file.ReadSampleLoop(&start, &end), 0);
  EXPECT_EQ(start, 10u);
  // The end is exclusive: 90 means that frame 89 is the last one in the loop.
  EXPECT_EQ(end, 90u);

  // Builds a file with the given sampler chunk, or with none for nullptr. It must open normally,
  // and ReadSampleLoop must then fail without touching its outputs, which the preset 77 reveals.
  auto loopless = [&](const char* what, const std::function<void(RiffBuilder&)>& sampler) {
    SCOPED_TRACE(what);
    RiffBuilder b;
    b.Chunk("fmt ", [](RiffBuilder& c) { tools::PcmFormatBody(c, 2, 48000); });
    b.Chunk("data", [](RiffBuilder& c) { c.U32(0); });
    if (sampler) b.Chunk("smpl", sampler);
    AddFile("game:\\loopless.wav", b.Finish());
    WaveFile other;
    ASSERT_EQ(other.Open("game:\\loopless.wav"), 0);
    start = end = 77;
    EXPECT_NE(other.ReadSampleLoop(&start, &end), 0);
    EXPECT_EQ(start, 77u);
    EXPECT_EQ(end, 77u);
  };
  loopless("no sampler chunk", nullptr);
  loopless("no loop in it", [](RiffBuilder& c) {
    // Word 7 is the loop count. Nine header words and six for a loop make 15, so there is room for
    // a loop and the zero count alone rules it out.
    for (int i = 0; i < 15; ++i) c.U32(i == 7 ? 0u : 5u);
  });
  loopless("cut inside its loop", [](RiffBuilder& c) {
    // One loop is announced, but 14 words are one short of the 15 it needs. The loop's start and
    // end words are present, and it is still refused.
    for (int i = 0; i < 14; ++i) c.U32(i == 7 ? 1u : 5u);
  });
}

TEST_F(WaveFileTest, TheFormatIsReadUpToItsFortyBytesAndZeroedBeyondAShortChunk) {
  struct Case {
    bool extended;
    uint32_t extra;  // bytes after the 40 the record holds
  };
  // The three chunks are 16, 40 and 60 bytes long: shorter than the record, equal to it and
  // longer.
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{true, 20}}) {
    RiffBuilder b;
    b.Chunk("fmt ", [&](RiffBuilder& f) {
      tools::PcmFormatBody(f, 2, 44100, c.extended);
      for (uint32_t i = 0; i < c.extra; ++i) f.U8(0xAB);
    });
    b.Chunk("data", [](RiffBuilder& d) { d.U32(0); });
    AddFile("game:\\format.wav", b.Finish());
    WaveFile file;
    ASSERT_EQ(file.Open("game:\\format.wav"), 0);
    WaveFormat format;
    // The preset mask would survive if the part beyond a 16-byte chunk were not zeroed.
    format.channelMask = 0x12345678;
    ASSERT_EQ(file.GetFormat(&format), 0);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSecond, 44100u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.channelMask, c.extended ? 3u : 0u);
    // This is the last of the 40 bytes, so it shows that the extended record was read to its end
    // and that the 0xAB filler did not reach it.
    EXPECT_EQ(format.subFormatData4[7], c.extended ? 0x71 : 0);
  }
}

TEST_F(WaveFileTest, EightBitSamplesComeOutAsStored) {
  RiffBuilder b;
  b.Chunk("fmt ", [](RiffBuilder& f) {
    // In order: PCM tag, one channel, 8,000 Hz, 8,000 bytes per second, 1 byte per block and 8
    // bits per sample.
    f.U16(1);
    f.U16(1);
    f.U32(8000);
    f.U32(8000);
    f.U16(1);
    f.U16(8);
  });
  b.Chunk("data", [](RiffBuilder& d) { d.Bytes({1, 2, 3, 4}); });
  AddFile("game:\\eight.wav", b.Finish());
  WaveFile file;
  ASSERT_EQ(file.Open("game:\\eight.wav"), 0);
  uint8_t bytes[4] = {};
  // The count pointer may be null. If bytes were swapped in pairs, as for 16-bit samples, this
  // would give 2, 1 and not 1, 2.
  file.ReadPcmSamples(0, bytes, 4, nullptr);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
}

TEST_F(WaveFileTest, AnXmaFileGivesItsChunksAndVoiceDescription) {
  AddFile("game:\\song.xma", tools::WriteXmaWave(TwoStreams()));
  WaveFile file;
  ASSERT_EQ(file.OpenXma("game:\\song.xma", false), 0);
  ASSERT_EQ(file.xma2().size(), 36u);
  EXPECT_EQ(file.xma2()[3], 3);  // the loop count byte, as stored
  EXPECT_EQ(file.dataChunk().dataSize, 4096u);
  loom::audio::XAudioSourceVoiceInit init;
  file.GetXmaVoiceInit(&init);
  EXPECT_EQ(init.format, loom::audio::kXAudioFormatXma);
  EXPECT_EQ(init.channelCount, 2);
  EXPECT_EQ(init.streams[0].sampleRate, 44100u);
  EXPECT_EQ(init.streams[0].channelCount, 2);
  EXPECT_EQ(init.streams[1].channelCount, 1);
  // Entries after the file's two streams are zero.
  EXPECT_EQ(init.streams[2].sampleRate, 0u);
  EXPECT_EQ(init.at59, 1);
  EXPECT_EQ(init.output, &DefaultVoiceOutput());

  // A second file on the same reader replaces the first one's buffers.
  tools::XmaWave other = TwoStreams();
  // Without this chunk in the second file, anything found in xma2() would be left over from the
  // first.
  other.withXma2 = false;
  AddFile("game:\\other.xma", tools::WriteXmaWave(other));
  ASSERT_EQ(file.OpenXma("game:\\other.xma", false), 0);
  EXPECT_TRUE(file.xma2().empty());
}

TEST_F(WaveFileTest, AnXma2ChunkTooShortForItsFieldsCountsAsNone) {
  tools::XmaWave wave = TwoStreams();
  wave.withXma2 = false;
  std::vector<uint8_t> bytes = tools::WriteXmaWave(wave);
  RiffBuilder tail;
  tail.Chunk("XMA2", [](RiffBuilder& b) {
    // 35 bytes are one fewer than the 36 of a full chunk. The file still opens, and the chunk is
    // treated as absent.
    for (int i = 0; i < 35; ++i) b.U8(1);
  });
  const std::vector<uint8_t> chunk = tail.Finish();
  // Finish returns a whole RIFF file; skipping its 12-byte header leaves the bare chunk to append.
  bytes.insert(bytes.end(), chunk.begin() + 12, chunk.end());
  AddFile("game:\\short.xma", bytes);
  WaveFile file;
  EXPECT_EQ(file.OpenXma("game:\\short.xma", false), 0);
  EXPECT_TRUE(file.xma2().empty());
}

TEST_F(WaveFileTest, AnXmaFormatTheVoiceCannotTakeIsAnUnsupportedSound) {
  const std::string message = testing::RegexEscape(md::Data().kUnsupportedSoundFormatMessage);
  // No streams and seven streams are both refused, and the refusal comes when the voice
  // description is asked for, not on opening.
  for (const size_t streams : {size_t{0}, size_t{7}}) {
    tools::XmaWave wave = TwoStreams();
    wave.streams.assign(streams, {48000, 1});
    AddFile("game:\\bad.xma", tools::WriteXmaWave(wave));
    WaveFile file;
    ASSERT_EQ(file.OpenXma("game:\\bad.xma", false), 0);
    loom::audio::XAudioSourceVoiceInit init;
    EXPECT_DISC_ERROR(file.GetXmaVoiceInit(&init), message);
  }
  // Two streams announced, the records of one present.
  tools::XmaWave wave = TwoStreams();
  std::vector<uint8_t> bytes = tools::WriteXmaWave(wave);
  // The body has 12 bytes of header and 20 for each stream, so two streams take 52. Offset 16 is
  // the low byte of the chunk size, after the 12-byte RIFF header and the 4-byte id.
  bytes[16] = 12 + 20;  // the "fmt " size
  // The body starts at offset 20, so this removes its bytes 32 to 51, the second stream's record.
  // The stream count in the header still says two.
  bytes.erase(bytes.begin() + 20 + 32, bytes.begin() + 20 + 52);
  AddFile("game:\\cut.xma", bytes);
  WaveFile file;
  ASSERT_EQ(file.OpenXma("game:\\cut.xma", false), 0);
  loom::audio::XAudioSourceVoiceInit init;
  EXPECT_DISC_ERROR(file.GetXmaVoiceInit(&init), message);
}

}  // namespace
}  // namespace game
