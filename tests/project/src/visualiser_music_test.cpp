#include "project/src/visualiser_music.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "project/src/music_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}
#include "tests/support/audio_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/music_files.h"
#include "tests/support/temp_folder.h"

namespace fwk::music {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;

// --- Resampling ------------------------------------------------------------------------------

std::vector<float> Resample(const std::vector<float>& samples, uint32_t channels, uint32_t rate,
                            uint32_t block = 0) {
  ResamplerState state;
  std::vector<float> out;
  const uint32_t frames = static_cast<uint32_t>(samples.size() / channels);
  if (block == 0) block = frames;
  for (uint32_t start = 0; start < frames; start += block) {
    const uint32_t count = std::min(block, frames - start);
    ResampleLinear(samples.data() + size_t{start} * channels, count, channels, rate, state, out);
  }
  return out;
}

std::vector<float> Ramp(uint32_t frames, uint32_t channels) {
  std::vector<float> samples;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) samples.push_back(static_cast<float>(f) + 0.5f * c);
  }
  return samples;
}

struct ResampleCase {
  const char* name;
  uint32_t rate;
  uint32_t channels;
  uint32_t frames;
  uint32_t block;  // 0: one block
  size_t output_frames;
  // Output frame k's left and right on a ramp of frame f = f (+ 0.5 for channel 1 and above).
  float left_at_3;
  float right_at_3;
};

class ResampleLinearTable : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleLinearTable, GivesFramesAt48kHz) {
  const ResampleCase& c = GetParam();
  const std::vector<float> out = Resample(Ramp(c.frames, c.channels), c.channels, c.rate, c.block);
  ASSERT_EQ(out.size(), c.output_frames * 2);
  EXPECT_NEAR(out[6], c.left_at_3, 1e-5);
  EXPECT_NEAR(out[7], c.right_at_3, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleLinearTable,
    ::testing::Values(
        // Mono is heard on both sides.
        ResampleCase{"mono_48k", 48000, 1, 100, 0, 100, 3.0f, 3.0f},
        ResampleCase{"stereo_48k", 48000, 2, 100, 0, 100, 3.0f, 3.5f},
        // 96 kHz keeps every second frame.
        ResampleCase{"stereo_96k_decimated", 96000, 2, 100, 0, 50, 6.0f, 6.5f},
        // 24 kHz interpolates halfway between frames.
        ResampleCase{"stereo_24k", 24000, 2, 100, 0, 199, 1.5f, 2.0f},
        // Blocks of 7 frames give what one block does: the position and the last frame carry.
        ResampleCase{"stereo_24k_in_blocks", 24000, 2, 100, 7, 199, 1.5f, 2.0f},
        ResampleCase{"mono_44k1_in_blocks", 44100, 1, 441, 10, 479, 3 * 0.91875f, 3 * 0.91875f},
        // Channels past the second are not heard.
        ResampleCase{"six_channels", 48000, 6, 10, 0, 10, 3.0f, 3.5f}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) {
      return std::string(info.param.name);
    });

TEST(ResampleLinearTest, CarriesAcrossBlocksExactlyAsOneBlock) {
  const std::vector<float> ramp = Ramp(1000, 2);
  const std::vector<float> whole = Resample(ramp, 2, 44100);
  for (const uint32_t block : {1u, 2u, 3u, 255u}) {
    const std::vector<float> parts = Resample(ramp, 2, 44100, block);
    ASSERT_EQ(parts.size(), whole.size()) << "blocks of " << block;
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_NEAR(parts[i], whole[i], 1e-3) << "blocks of " << block << ", sample " << i;
    }
  }
}

TEST(ResampleLinearTest, GivesNothingForAnEmptyOrMeaninglessBlock) {
  ResamplerState state;
  std::vector<float> out;
  const std::array<float, 4> samples = {1, 2, 3, 4};
  ResampleLinear(samples.data(), 0, 2, 48000, state, out);
  ResampleLinear(samples.data(), 2, 0, 48000, state, out);
  ResampleLinear(samples.data(), 2, 2, 0, state, out);
  ResampleLinear(nullptr, 2, 2, 48000, state, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(state.primed);
}

TEST(CopyPlayedBlocksTest, CopiesOnlyWhatWasStoredAndHeardAcrossTheRingsEnd) {
  std::vector<float> ring(size_t{kRingFrames} * 2);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i / 2);
  std::vector<float> blocks(4 * kBlockFloats, -1.0f);
  struct Case {
    const char* name;
    RingCounters counters;
    uint32_t count;
    uint32_t filled;
    uint64_t first;  // frame number of the first frame handed out
  };
  const uint64_t end = kRingFrames;
  for (const Case& c : {
           // Heard but not yet stored, or stored but not yet heard: only the smaller counts.
           Case{"played_ahead", {300, 9000, 0}, 4, 1, 0},
           Case{"written_ahead", {9000, 300, 0}, 4, 1, 0},
           Case{"less_than_a_block", {255, 255, 0}, 4, 0, 0},
           // Far behind: the newest `count` blocks only.
           Case{"skips_ahead", {10000, 10000, 0}, 4, 4, 10000 - 4 * 256},
           // A block that runs over the ring's end comes on from its start.
           Case{"wraps", {end + 156, end + 156, end - 100}, 1, 1, end - 100},
           // Over the end inside the second of three blocks, and exactly between two blocks.
           Case{"wraps_within_a_run", {end + 600, end + 600, end - 300}, 4, 3, end - 300},
           Case{"wraps_between_blocks", {end + 512, end + 512, end - 256}, 3, 3, end - 256},
       }) {
    RingCounters counters = c.counters;
    EXPECT_EQ(CopyPlayedBlocks(ring.data(), counters, blocks.data(), c.count), c.filled) << c.name;
    if (c.filled == 0) continue;
    EXPECT_EQ(counters.read, c.first + uint64_t{c.filled} * kBlockFrames) << c.name;
    for (size_t f = 0; f < size_t{c.filled} * kBlockFrames; ++f) {
      ASSERT_EQ(blocks[2 * f], static_cast<float>((c.first + f) % kRingFrames)) << c.name;
    }
  }
}

TEST(VisualiserScreensTest, MenusOptionsProfilesAndGameplayEndTheVisualiser) {
  for (const char* name : {"Main\\MainMenu.lua", "Options\\Main.lua", "Profile\\Load.lua",
                           "Ingame\\GetReady.lua", "Ingame\\GetReady_2p.lua", "Ingame\\Hud.lua",
                           "Ingame\\Hud_2p.lua", "Ingame\\Hud_Casual.lua"}) {
    EXPECT_TRUE(IsMenuOrGameplayScreen(name)) << name;
  }
  for (const char* name : {"Popups\\Pause.lua", "Ingame\\Hud_Visualiser.lua", "Ingame\\Results.lua",
                           "Ingame\\Hud.lua.bak", "main\\MainMenu.lua", ""}) {
    EXPECT_FALSE(IsMenuOrGameplayScreen(name)) << name;
  }
}

TEST(VisualiserTracksTest, SortByTheirTextCaseSensitively) {
  std::vector<std::filesystem::path> tracks = {"/m/b.flac", "/m/B.flac", "/m/a b.ogg", "/m/a.wav"};
  SortTracks(tracks);
  EXPECT_EQ(tracks, (std::vector<std::filesystem::path>{"/m/B.flac", "/m/a b.ogg", "/m/a.wav",
                                                        "/m/b.flac"}));
}

// --- Decoding --------------------------------------------------------------------------------

struct DecodeCase {
  test::MusicForm form;
  uint32_t rate;
  uint32_t channels;
  bool lossless;
};

class TrackDecoderForms : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TrackDecoderForms, GivesTheFilesFramesAsFloats) {
  const DecodeCase& c = GetParam();
  test::TempFolder folder;
  const auto path = folder.path() / (std::string("track") + test::MusicExtension(c.form));
  constexpr uint32_t kFrames = 20000;
  ASSERT_TRUE(test::WriteMusicFile(
      path, c.form, c.rate, c.channels, kFrames,
      c.lossless ? test::CountingSample : [](uint32_t f, uint32_t) {
        return static_cast<int16_t>(8000 * std::sin(f * 0.05));
      }));
  std::string why;
  const std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(path, &why);
  ASSERT_NE(decoder, nullptr) << why;
  EXPECT_EQ(decoder->sample_rate(), c.rate);
  EXPECT_EQ(decoder->channels(), c.channels);
  std::vector<float> all;
  std::vector<float> samples;
  while (decoder->Next(samples)) {
    EXPECT_EQ(samples.size() % c.channels, 0u);
    all.insert(all.end(), samples.begin(), samples.end());
  }
  const size_t frames = all.size() / c.channels;
  if (c.lossless) {
    ASSERT_EQ(frames, kFrames);
    for (uint32_t f = 0; f < kFrames; ++f) {
      ASSERT_EQ(test::CountedFrame(all[2 * f], all[2 * f + 1]), f) << "frame " << f;
    }
  } else {
    // A lossy coder pads to its block: up to one block more.
    EXPECT_NEAR(static_cast<double>(frames), kFrames, 2048);
    EXPECT_GT(*std::max_element(all.begin(), all.end()), 0.1f);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TrackDecoderForms,
                         ::testing::Values(DecodeCase{test::MusicForm::kWav, 48000, 2, true},
                                           DecodeCase{test::MusicForm::kFlac, 44100, 2, true},
                                           DecodeCase{test::MusicForm::kOgg, 44100, 2, false},
                                           DecodeCase{test::MusicForm::kOgg, 22050, 1, false},
                                           DecodeCase{test::MusicForm::kMp3, 44100, 2, false}));

// The frames a decoder hands out, counted by the rate and channel count it gave with them.
struct Decoded {
  std::map<std::pair<uint32_t, uint32_t>, size_t> frames;  // (rate, channels) -> frames
  std::map<std::pair<uint32_t, uint32_t>, float> peak;
  std::vector<float> stereo;  // the two-channel frames, interleaved
};

Decoded DecodeAll(TrackDecoder& decoder) {
  Decoded out;
  std::vector<float> samples;
  while (decoder.Next(samples)) {
    const std::pair shape{decoder.sample_rate(), decoder.channels()};
    out.frames[shape] += samples.size() / decoder.channels();
    for (float s : samples) out.peak[shape] = std::max(out.peak[shape], std::fabs(s));
    if (decoder.channels() == 2)
      out.stereo.insert(out.stereo.end(), samples.begin(), samples.end());
  }
  return out;
}

int16_t Tone(uint32_t f, uint32_t) { return static_cast<int16_t>(8000 * std::sin(f * 0.05)); }

// A chained Ogg (one stream after another in the file), or two MP3 files end to end: the second
// part, at another rate and channel count, plays to its end after the first.
TEST(TrackDecoderTest, FollowsAChangeOfRateAndLayoutToTheEnd) {
  for (const test::MusicForm form : {test::MusicForm::kOgg, test::MusicForm::kMp3}) {
    SCOPED_TRACE(test::MusicExtension(form));
    test::TempFolder folder;
    const std::string extension = test::MusicExtension(form);
    const auto first = folder.path() / ("first" + extension);
    const auto second = folder.path() / ("second" + extension);
    ASSERT_TRUE(test::WriteMusicFile(first, form, 22050, 1, 22050, Tone));
    ASSERT_TRUE(test::WriteMusicFile(second, form, 44100, 2, 44100, Tone));
    const auto joined = folder.WriteFile("joined" + extension,
                                         test::ReadWholeFile(first) + test::ReadWholeFile(second));
    std::string why;
    const std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(joined, &why);
    ASSERT_NE(decoder, nullptr) << why;
    const Decoded decoded = DecodeAll(*decoder);
    // A lossy coder pads each part to its blocks (and the joined MP3s have a frame between).
    EXPECT_NEAR(static_cast<double>(decoded.frames.at({22050, 1})), 22050, 3000);
    ASSERT_TRUE(decoded.frames.contains({44100, 2})) << "the second part was not played";
    EXPECT_NEAR(static_cast<double>(decoded.frames.at({44100, 2})), 44100, 3000);
    EXPECT_GT(decoded.peak.at({44100, 2}), 0.1f);
  }
}

// Six channels (5.1) reach the player as two: each channel is heard where a stereo mix puts it,
// the centre on both sides, a surround channel on its own side.
TEST(TrackDecoderTest, MixesEveryLayoutDownToStereo) {
  struct Case {
    uint32_t channels;
    uint32_t sounding;  // the one channel that is not silent
    float left;         // its share of each output side
    float right;
  };
  constexpr float kHalfPower = 0.70710678f;
  for (const Case& c :
       {Case{6, 0, 1.0f, 0.0f}, Case{6, 2, kHalfPower, kHalfPower}, Case{6, 5, 0.0f, kHalfPower}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels, channel " << c.sounding);
    test::TempFolder folder;
    const auto path = folder.path() / "surround.wav";
    constexpr int16_t kLevel = 16384;
    ASSERT_TRUE(test::WriteMusicFile(
        path, test::MusicForm::kWav, 48000, c.channels, 4800,
        [&](uint32_t, uint32_t channel) { return channel == c.sounding ? kLevel : int16_t{0}; }));
    std::string why;
    const std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(path, &why);
    ASSERT_NE(decoder, nullptr) << why;
    EXPECT_EQ(decoder->channels(), 2u);
    const Decoded decoded = DecodeAll(*decoder);
    ASSERT_EQ(decoded.stereo.size(), 2u * 4800);
    EXPECT_NEAR(decoded.stereo[100], 0.5f * c.left, 1e-3);
    EXPECT_NEAR(decoded.stereo[101], 0.5f * c.right, 1e-3);
  }
}

// Standard error, read back: what was written to it while the capture lived.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string Restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    std::string text;
    std::rewind(file_);
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file_)) > 0;)
      text.append(chunk, got);
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// An Ogg Vorbis file with a byte changed in each of its sound pages (a granule position past 0)
// but the first, which FFmpeg reports; the headers and the first page open it.
std::filesystem::path DamagedOgg(const test::TempFolder& folder, uint32_t frames) {
  const auto path = folder.path() / "damaged.ogg";
  // Noise, which fills pages fast.
  EXPECT_TRUE(test::WriteMusicFile(
      path, test::MusicForm::kOgg, 44100, 2, frames,
      [](uint32_t f, uint32_t c) { return static_cast<int16_t>((f * 2654435761u + c) >> 16); }));
  std::string bytes = test::ReadWholeFile(path);
  int sound_pages = 0;
  for (size_t page = bytes.find("OggS"); page != std::string::npos && page + 64 < bytes.size();
       page = bytes.find("OggS", page + 4)) {
    if (std::any_of(bytes.begin() + page + 6, bytes.begin() + page + 14,
                    [](char byte) { return byte != 0; }) &&
        ++sound_pages > 1) {
      bytes[page + 60] ^= 0x5A;
    }
  }
  EXPECT_GT(sound_pages, 1);
  return folder.WriteFile("damaged.ogg", bytes);
}

// FFmpeg's messages reach the log, never standard error, each kind once for a file however
// often it is opened, and only a few kinds a file.
TEST(TrackDecoderTest, TheLibrarysMessagesReachTheLogOnceAKindAFile) {
  test::TempFolder folder;
  const auto path = DamagedOgg(folder, 44100 * 2);
  test::CategoryCapture log("core", spdlog::level::trace);
  StderrCapture stderr_capture;
  LibraryMessages messages(path.string());
  for (int pass = 0; pass < 3; ++pass) {
    std::string why;
    const std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(path, &why, &messages);
    ASSERT_NE(decoder, nullptr) << why;
    DecodeAll(*decoder);
  }
  // Said outside any file's decoder: the run's own budget, which the process keeps across
  // repeated runs of the case, so each run says a kind of its own.
  static int round = 0;
  const std::string kind = "a message of no file, round " + std::to_string(++round) + ", %d\n";
  av_log(nullptr, AV_LOG_WARNING, kind.c_str(), 1);
  av_log(nullptr, AV_LOG_WARNING, kind.c_str(), 2);
  const std::string first =
      "FWK: FFmpeg: a message of no file, round " + std::to_string(round) + ", 1";
  EXPECT_EQ(stderr_capture.Restore(), "");
  const std::string prefix = "FWK: FFmpeg on " + path.string() + ": ";
  std::set<std::string> seen;
  size_t of_file = 0;
  for (const std::string& line : log.Texts()) {
    if (line.rfind(prefix, 0) != 0) continue;
    ++of_file;
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
  EXPECT_GT(of_file, 0u) << "the damage was not reported";
  EXPECT_LE(of_file, 8u);
  const std::vector<test::CapturedLine> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&first](const test::CapturedLine& line) {
                            return line.text == first && line.level == spdlog::level::warn;
                          }),
            1);
  EXPECT_THAT(log.Texts(),
              ::testing::Not(Contains(HasSubstr("round " + std::to_string(round) + ", 2"))));
}

TEST(LibraryMessagesTest, LogsEachKindOnceUpToTheLimit) {
  LibraryMessages messages("x", 3);
  using V = LibraryMessages::Verdict;
  const char* a = "a %d";
  EXPECT_EQ(messages.Note(AV_LOG_ERROR, a), V::kLog);
  EXPECT_EQ(messages.Note(AV_LOG_ERROR, a), V::kDrop);
  EXPECT_EQ(messages.Note(AV_LOG_WARNING, a), V::kLog) << "another level is another kind";
  EXPECT_EQ(messages.Note(AV_LOG_ERROR, "b"), V::kLogLast);
  EXPECT_EQ(messages.Note(AV_LOG_ERROR, "c"), V::kDrop);
}

// Half a second of a tone, encoded by FFmpeg's `encoder` into the container `muxer`.
bool EncodeTone(const std::filesystem::path& path, const char* muxer, const char* encoder, int rate,
                int channels) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = context != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = codec->sample_fmts[0];
    context->bit_rate = 96000;
    context->time_base = {1, rate};
    if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVStream* stream = avformat_new_stream(out, nullptr);
    ok = avcodec_open2(context, codec, nullptr) >= 0 && stream != nullptr &&
         avcodec_parameters_from_context(stream->codecpar, context) >= 0 &&
         avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) stream->time_base = context->time_base;
    ok = ok && avformat_write_header(out, nullptr) >= 0;
  }
  const auto drain = [&] {
    while (ok && avcodec_receive_packet(context, packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, out->streams[0]->time_base);
      ok = av_interleaved_write_frame(out, packet) >= 0;
    }
  };
  const int block = ok && context->frame_size > 0 ? context->frame_size : 1024;
  for (int start = 0; ok && start < rate / 2; start += block) {
    frame->nb_samples = block;
    frame->format = context->sample_fmt;
    frame->sample_rate = rate;
    frame->pts = start;
    ok = av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) >= 0 &&
         av_frame_get_buffer(frame, 0) >= 0;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    for (int i = 0; ok && i < block; ++i) {
      const double value = 0.25 * std::sin((start + i) * 0.05);
      for (int c = 0; c < channels; ++c) {
        uint8_t* plane = frame->extended_data[planar ? c : 0];
        const int at = planar ? i : i * channels + c;
        switch (av_get_packed_sample_fmt(format)) {
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(plane)[at] = static_cast<float>(value);
            break;
          case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(value * 32767);
            break;
          case AV_SAMPLE_FMT_S32:
            reinterpret_cast<int32_t*>(plane)[at] = static_cast<int32_t>(value * 2147483647.0);
            break;
          default:
            ok = false;
        }
      }
    }
    ok = ok && avcodec_send_frame(context, frame) >= 0;
    av_frame_unref(frame);
    drain();
  }
  if (ok) {
    avcodec_send_frame(context, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
  }
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  avformat_free_context(out);
  return ok;
}

// Each extension the picker offers is a file the decoder plays.
TEST(TrackDecoderTest, PlaysAFileOfEveryExtensionThePickerOffers) {
  struct Made {
    std::optional<test::MusicForm> form;  // made by libsndfile, else by FFmpeg
    const char* muxer;
    const char* encoder;
    int rate;
  };
  const std::map<std::string, Made> made = {
      {"mp3", {test::MusicForm::kMp3, "", "", 44100}},
      {"mp2", {std::nullopt, "mp2", "mp2", 44100}},
      {"wav", {test::MusicForm::kWav, "", "", 44100}},
      {"flac", {test::MusicForm::kFlac, "", "", 44100}},
      {"ogg", {test::MusicForm::kOgg, "", "", 44100}},
      {"oga", {std::nullopt, "ogg", "flac", 44100}},
      {"opus", {std::nullopt, "ogg", "libopus", 48000}},
      {"wma", {std::nullopt, "asf", "wmav2", 44100}},
      {"aac", {std::nullopt, "adts", "aac", 44100}},
      {"m4a", {std::nullopt, "ipod", "aac", 44100}},
      {"m4b", {std::nullopt, "ipod", "aac", 44100}},
  };
  test::TempFolder folder;
  for (const char* extension : kMusicExtensions) {
    SCOPED_TRACE(extension);
    ASSERT_TRUE(made.contains(extension)) << "no fixture for it";
    const Made& m = made.at(extension);
    const auto path = folder.path() / (std::string("track.") + extension);
    ASSERT_TRUE(m.form ? test::WriteMusicFile(path, *m.form, static_cast<uint32_t>(m.rate), 2,
                                              static_cast<uint32_t>(m.rate / 2), Tone)
                       : EncodeTone(path, m.muxer, m.encoder, m.rate, 2));
    std::string why;
    const std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(path, &why);
    ASSERT_NE(decoder, nullptr) << why;
    EXPECT_EQ(decoder->sample_rate(), static_cast<uint32_t>(m.rate));
    const Decoded decoded = DecodeAll(*decoder);
    EXPECT_GT(decoded.peak.at({m.rate, 2}), 0.1f);
  }
}

// Opens `path` on a thread of its own, so that an open that never returns fails the case instead of
// hanging it: past the limit the FIFOs given get a writer that closes at once, which ends a read
// blocked on one, and a thread still stuck is left behind.
struct TimedOpen {
  bool finished = false;
  bool refused = false;
  std::string why;
};

TimedOpen OpenWithinLimit(const std::filesystem::path& path,
                          const std::vector<std::filesystem::path>& fifos) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<TimedOpen> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread opener([shared, path] {
    std::string why;
    const bool refused = TrackDecoder::OpenFile(path, &why) == nullptr;
    std::lock_guard lock(shared->mutex);
    shared->result = TimedOpen{true, refused, std::move(why)};
    shared->done.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (shared->done.wait_for(lock, std::chrono::seconds(20),
                            [&] { return shared->result.has_value(); })) {
    const TimedOpen result = *shared->result;
    lock.unlock();
    opener.join();
    return result;
  }
  lock.unlock();
  for (const std::filesystem::path& fifo : fifos) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  opener.detach();
  return {};
}

TEST(TrackDecoderTest, RefusesWhatItCannotPlay) {
  test::TempFolder folder;
  const auto quiet = [](uint32_t, uint32_t) { return int16_t{0}; };
  const auto slow = folder.path() / "slow.wav";
  const auto wide = folder.path() / "wide.wav";
  ASSERT_TRUE(test::WriteMusicFile(slow, test::MusicForm::kWav, 4000, 1, 400, quiet));
  ASSERT_TRUE(test::WriteMusicFile(wide, test::MusicForm::kWav, 48000, 9, 400, quiet));
  // What the lists below name, from the working folder: a track that plays, and a FIFO no one
  // writes to.
  std::filesystem::create_directories(folder.path() / "sub");
  ASSERT_TRUE(test::WriteMusicFile(folder.path() / "sub" / "good.wav", test::MusicForm::kWav, 48000,
                                   2, 4800, test::CountingSample));
  const auto fifo = folder.path() / "sub" / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const auto text = folder.WriteFile("notes.txt", "these are not the songs you are looking for\n");
  const auto concat = folder.WriteFile("song.mp3", "ffconcat version 1.0\nfile 'sub/good.wav'\n");
  const auto concat_fifo = folder.WriteFile("stuck.mp3", "ffconcat version 1.0\nfile 'sub/pipe'\n");
  const auto playlist = folder.WriteFile(
      "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsub/good.wav\n#EXT-X-ENDLIST\n");
  std::string why;
  ASSERT_NE(TrackDecoder::OpenFile(folder.path() / "sub" / "good.wav", &why), nullptr) << why;

  // The names inside the lists are taken from the working folder, as the game's would be.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  struct Refusal {
    std::filesystem::path path;
    const char* why;
  };
  for (const Refusal& refusal :
       {Refusal{slow, "4000 Hz"}, Refusal{wide, "9 channels"},
        Refusal{text, "not a file FFmpeg reads"},
        Refusal{concat, "a concat file, not an audio container"},
        Refusal{concat_fifo, "a concat file, not an audio container"},
        Refusal{playlist, "a hls file, not an audio container"},
        Refusal{fifo, "not a regular file"}, Refusal{folder.path(), "not a regular file"},
        Refusal{folder.path() / "missing.flac", "not a regular file"}}) {
    const TimedOpen opened = OpenWithinLimit(refusal.path, {fifo});
    EXPECT_TRUE(opened.finished) << refusal.path << " did not answer in time";
    EXPECT_TRUE(opened.refused) << refusal.path;
    EXPECT_THAT(opened.why, HasSubstr(refusal.why)) << refusal.path;
  }
  std::filesystem::current_path(working);
}

// --- The player on the engine's offline render ------------------------------------------------

constexpr std::string_view kPause = "Popups\\Pause.lua";
constexpr auto kPatience = std::chrono::seconds(20);

// Renders a few passes at a time until `done` holds; false when it never did.
template <typename Done>
bool RenderUntil(const loom::audio::testing::ScopedEngine& engine, Done done, uint32_t passes = 4) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    engine.Render(passes);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool Silent(const std::vector<float>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

// The frames a fill handed out, each named by its counting sample.
std::vector<int64_t> FramesOf(const std::vector<float>& blocks, uint32_t filled) {
  std::vector<int64_t> frames;
  for (size_t i = 0; i < size_t{filled} * kBlockFrames; ++i) {
    frames.push_back(test::CountedFrame(blocks[2 * i], blocks[2 * i + 1]));
  }
  return frames;
}

bool Contiguous(const std::vector<int64_t>& frames) {
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i] != frames[i - 1] + 1) return false;
  }
  return !frames.empty() && frames.front() >= 0;
}

class VisualiserPlayerTest : public ::testing::Test {
 protected:
  std::filesystem::path CountingTrack(const char* name, uint32_t frames = 48000 * 30) {
    const auto path = folder_.path() / name;
    EXPECT_TRUE(
        test::WriteMusicFile(path, test::MusicForm::kWav, 48000, 2, frames, test::CountingSample));
    return path;
  }
  uint32_t Fill(Player& player) { return player.FillSamples(blocks_.data(), 16); }
  size_t Count(const std::string& text) {
    const std::vector<std::string> texts = log_.Texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
  }
  // Lines that begin with `prefix`, at `level` when one is given.
  size_t CountStarting(const std::string& prefix,
                       std::optional<spdlog::level::level_enum> level = std::nullopt) {
    const std::vector<test::CapturedLine> lines = log_.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
      return line.text.rfind(prefix, 0) == 0 && (!level || line.level == *level);
    }));
  }

  test::TempFolder folder_;
  test::CategoryCapture log_{"core", spdlog::level::info};
  std::vector<float> blocks_ = std::vector<float>(16 * kBlockFloats);
};

TEST_F(VisualiserPlayerTest, HandsTheGameTheNewestSixteenPlayedBlocksAndPausesUnderAPopup) {
  loom::audio::testing::ScopedEngine engine;
  Player player({});
  player.ChooseTracks({CountingTrack("counting.wav")});
  EXPECT_FALSE(player.output_running()) << "chosen before the Visualiser: nothing starts";
  player.NoteScreen(kVisualiserScreen);
  EXPECT_TRUE(player.output_running());

  // 16 blocks of frames that were stored and heard, in order.
  uint32_t filled = 0;
  ASSERT_TRUE(RenderUntil(
      engine, [&] { return (filled = Fill(player)) == 16; }, 32));
  std::vector<int64_t> first = FramesOf(blocks_, filled);
  ASSERT_TRUE(Contiguous(first));
  EXPECT_EQ(Count("FWK: Visualiser samples reached the game"), 1u);

  // A game that samples rarely gets only the newest 16 blocks: the frames in between are skipped.
  ASSERT_TRUE(RenderUntil(engine, [&] {
    const RingCounters at = player.counters();
    return std::min(at.written, at.played) >= at.read + 3 * 16 * kBlockFrames;
  }));
  ASSERT_EQ(Fill(player), 16u);
  const std::vector<int64_t> later = FramesOf(blocks_, 16);
  ASSERT_TRUE(Contiguous(later));
  EXPECT_GT(later.front(), first.back() + 1);
  EXPECT_EQ(player.counters().read, later.front() + 16 * kBlockFrames);

  // A popup pauses the voice: nothing more is played or handed out.
  player.NoteScreen(kPause);
  EXPECT_FALSE(player.on_visualiser_screen());
  ASSERT_TRUE(RenderUntil(
      engine, [&] { return player.voice_paused(); }, 1));
  while (Fill(player) != 0) {
  }
  const int64_t before_pause = FramesOf(blocks_, 1).front();
  EXPECT_TRUE(Silent(engine.Render(200)));
  EXPECT_EQ(Fill(player), 0u);

  // Back on the Visualiser it goes on where it was, without starting the track again.
  player.NoteScreen(kVisualiserScreen);
  ASSERT_TRUE(RenderUntil(engine, [&] { return (filled = Fill(player)) > 0; }));
  const std::vector<int64_t> resumed = FramesOf(blocks_, filled);
  ASSERT_TRUE(Contiguous(resumed));
  EXPECT_GT(resumed.front(), before_pause);
  EXPECT_EQ(Count("FWK: Visualiser playing track 1 (48000 Hz, 2 ch)"), 1u);
  EXPECT_EQ(Count("FWK: Visualiser samples reached the game"), 1u);

  // A menu stops and joins the player.
  player.NoteScreen("Main\\MainMenu.lua");
  EXPECT_FALSE(player.output_running());
  EXPECT_FALSE(player.visualiser_active());
  EXPECT_EQ(Fill(player), 0u);
}

TEST_F(VisualiserPlayerTest, ANewChoiceRestartsTheFeedAndItsFirstSamplesAreLoggedAgain) {
  loom::audio::testing::ScopedEngine engine;
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  EXPECT_FALSE(player.output_running()) << "no music chosen yet";
  player.ChooseTracks({CountingTrack("one.wav")});
  ASSERT_TRUE(RenderUntil(engine, [&] { return Fill(player) > 0; }));
  player.ChooseTracks({CountingTrack("two.wav")});
  ASSERT_TRUE(RenderUntil(engine, [&] { return Fill(player) > 0; }));
  EXPECT_EQ(Count("FWK: Visualiser music chosen: 1 file(s)"), 2u);
  EXPECT_EQ(Count("FWK: Visualiser samples reached the game"), 2u);
}

// A list of three short tracks plays each whole in turn, then the first again: the played frames
// count up from 0 through each track's length and start again at the next, in list order.
TEST_F(VisualiserPlayerTest, AListOfTracksPlaysEachInTurnAndStartsAgain) {
  loom::audio::testing::ScopedEngine engine;
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  const int64_t lengths[3] = {1000, 1500, 700};
  player.ChooseTracks(
      {CountingTrack("a.wav", 1000), CountingTrack("b.wav", 1500), CountingTrack("c.wav", 700)});
  constexpr uint64_t kPass = 3200;
  ASSERT_TRUE(RenderUntil(engine, [&] {
    const RingCounters at = player.counters();
    return std::min(at.written, at.played) >= 2 * kPass + 16 * kBlockFrames;
  }));
  ASSERT_EQ(Fill(player), 16u);
  const std::vector<int64_t> frames = FramesOf(blocks_, 16);

  // The runs of counting frames; the first and last may be cut by the fill.
  std::vector<int64_t> runs;
  int64_t run = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_GE(frames[i], 0) << i;
    if (i > 0 && frames[i] != frames[i - 1] + 1) {
      ASSERT_EQ(frames[i], 0) << "a track starts from its first frame at " << i;
      runs.push_back(run);
      run = 0;
    }
    ++run;
  }
  ASSERT_GE(runs.size(), 3u) << "16 blocks span more than one pass";
  // The first whole run names the track it is; the rest follow in list order.
  const auto* first = std::find(std::begin(lengths), std::end(lengths), runs[1]);
  ASSERT_NE(first, std::end(lengths)) << runs[1];
  size_t track = static_cast<size_t>(first - std::begin(lengths));
  for (size_t r = 1; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(runs[r], lengths[track]);
    track = (track + 1) % 3;
  }
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(Count("FWK: Visualiser playing track " + std::to_string(n) + " (48000 Hz, 2 ch)"), 1u)
        << n;
  }
  EXPECT_EQ(player.refused_count(), 0u);
}

TEST_F(VisualiserPlayerTest, AListThatCannotBeDecodedIsTriedOnceAndEndsThePlayer) {
  loom::audio::testing::ScopedEngine engine;
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  player.ChooseTracks({folder_.WriteFile("a.txt", "not music"), folder_.path() / "b_gone.flac"});
  player.WaitForPlayerEnd();
  EXPECT_FALSE(player.output_running());
  EXPECT_EQ(CountStarting("FWK: Visualiser could not decode track 1 (", spdlog::level::warn), 1u);
  EXPECT_EQ(CountStarting("FWK: Visualiser could not decode track 2 (", spdlog::level::warn), 1u);
  EXPECT_EQ(CountStarting("FWK: Visualiser has no playable music: none of the 2 chosen file(s)",
                          spdlog::level::warn),
            1u);
  EXPECT_EQ(player.refused_count(), 2u);
  EXPECT_EQ(Fill(player), 0u);
  // Back on the Visualiser later, the same list is not reported again.
  player.NoteScreen("Main\\MainMenu.lua");
  player.NoteScreen(kVisualiserScreen);
  player.WaitForPlayerEnd();
  EXPECT_EQ(CountStarting("FWK: Visualiser could not decode"), 2u);
  EXPECT_EQ(CountStarting("FWK: Visualiser has no playable music"), 1u);
}

// Nine files the player cannot play and one short track: each refused file is reported once, at
// warning level with its path and reason, and left out of the later passes, so however many
// times the short track plays the log does not grow; the count of refused files is kept for the
// screen. A new choice starts the count again.
TEST_F(VisualiserPlayerTest, ARefusedFileIsReportedOnceAndLeftOutOfLaterPasses) {
  loom::audio::testing::ScopedEngine engine;
  test::CategoryCapture everything{"core", spdlog::level::trace};
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  std::vector<std::filesystem::path> tracks;
  for (int i = 0; i < 8; ++i) {
    tracks.push_back(folder_.WriteFile("bad" + std::to_string(i) + ".mp3", "not music at all"));
  }
  tracks.push_back(folder_.path() / "gone.flac");
  constexpr uint32_t kShortFrames = 480;
  tracks.push_back(CountingTrack("z_short.wav", kShortFrames));
  player.ChooseTracks(tracks);
  // Fifty passes over the list at least.
  ASSERT_TRUE(RenderUntil(engine, [&] { return player.counters().written >= 50 * kShortFrames; }));
  const size_t lines = everything.Lines().size();
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(CountStarting("FWK: Visualiser could not decode track " + std::to_string(n) + " (" +
                                tracks[static_cast<size_t>(n - 1)].string() + "): ",
                            spdlog::level::warn),
              1u);
  }
  EXPECT_EQ(CountStarting("FWK: Visualiser playing track 10 (48000 Hz, 2 ch)"), 1u);
  EXPECT_EQ(player.refused_count(), 9u);
  ASSERT_TRUE(RenderUntil(engine, [&] { return player.counters().written >= 100 * kShortFrames; }));
  EXPECT_EQ(everything.Lines().size(), lines) << "the later passes wrote to the log";
  EXPECT_LT(lines, 20u);
  EXPECT_EQ(CountStarting("FWK: Visualiser has no playable music"), 0u);

  player.ChooseTracks({CountingTrack("fine.wav")});
  EXPECT_EQ(player.refused_count(), 0u);
}

// A short damaged file played over and over: what FFmpeg says of it is logged on the first pass
// only, however long it loops.
TEST_F(VisualiserPlayerTest, ALoopingFileSaysWhatFFmpegSaidOfItOnce) {
  loom::audio::testing::ScopedEngine engine;
  test::CategoryCapture everything{"core", spdlog::level::debug};
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  const auto path = DamagedOgg(folder_, 44100);
  player.ChooseTracks({path});
  const auto of_file = [&] {
    const std::vector<std::string> texts = everything.Texts();
    return std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.rfind("FWK: FFmpeg on " + path.string() + ": ", 0) == 0;
    });
  };
  ASSERT_TRUE(RenderUntil(engine, [&] { return player.counters().written >= 48000 * 2; }));
  const auto first = of_file();
  EXPECT_GT(first, 0);
  ASSERT_TRUE(RenderUntil(engine, [&] { return player.counters().written >= 48000 * 5; }));
  EXPECT_EQ(of_file(), first);
}

TEST_F(VisualiserPlayerTest, WithoutAnEngineTheOutputFailsOnceAndNothingIsFed) {
  Player player({});
  player.NoteScreen(kVisualiserScreen);
  player.ChooseTracks({CountingTrack("short.wav", 4800)});
  player.WaitForPlayerEnd();
  EXPECT_EQ(Count("FWK: Visualiser music output could not start"), 1u);
  EXPECT_EQ(Fill(player), 0u);
}

TEST_F(VisualiserPlayerTest, CaptureIsKeptOnlyWhileEnabled) {
  Player player({});
  player.SetCapture(0x82076F68u, true);
  EXPECT_EQ(player.capture_address(), 0x82076F68u);
  player.SetCapture(0x82076F68u, false);
  EXPECT_EQ(player.capture_address(), 0u);
  EXPECT_THAT(log_.Texts(), Contains("FWK: Visualiser capture 82076F68 true"));
}

// A picker that stays open until the test lets it answer.
struct HeldPicker {
  std::mutex mutex;
  std::condition_variable changed;
  int opened = 0;
  bool release = false;
  std::optional<std::vector<std::filesystem::path>> answer;

  PickResult Pick() {
    std::unique_lock lock(mutex);
    ++opened;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    release = false;
    return answer;
  }
  void Release(PickResult result) {
    std::lock_guard lock(mutex);
    answer = std::move(result);
    release = true;
    changed.notify_all();
  }
  int Opened() {
    std::lock_guard lock(mutex);
    return opened;
  }
};

void WaitForPickerToClose(const Player& player) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (player.picker_open() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(VisualiserPlayerTest, HotkeyOpensOnePickerPerPressAndOnlyOnTheVisualiserScreen) {
  HeldPicker picker;
  std::atomic<bool> key{false};
  std::atomic<bool> pad{false};
  PlayerServices services;
  services.key_down = [&] { return key.load(); };
  services.pad_down = [&] { return pad.load(); };
  services.pick = [&] { return picker.Pick(); };
  services.cancel_pick = [&] { picker.Release(std::nullopt); };
  Player player(std::move(services));

  key = true;
  player.PollHotkey();
  player.OpenPicker();
  EXPECT_FALSE(player.picker_open()) << "not in the Visualiser";

  player.NoteScreen(kVisualiserScreen);
  for (int frame = 0; frame < 30; ++frame) player.PollHotkey();  // X held
  key = false;
  player.PollHotkey();
  pad = true;  // a fresh press on a pad while the picker is open
  player.PollHotkey();
  pad = false;
  player.PollHotkey();
  ASSERT_TRUE(player.picker_open());
  picker.Release(std::nullopt);  // cancelled
  WaitForPickerToClose(player);
  EXPECT_EQ(picker.Opened(), 1);
  EXPECT_FALSE(player.output_running());

  pad = true;
  player.PollHotkey();
  ASSERT_TRUE(player.picker_open());
  picker.Release(std::vector<std::filesystem::path>{CountingTrack("picked.wav", 4800)});
  WaitForPickerToClose(player);
  EXPECT_EQ(picker.Opened(), 2);
  EXPECT_THAT(log_.Texts(), Contains("FWK: Visualiser music chosen: 1 file(s)"));

  // Held over a popup and released there: back on the Visualiser, still held, it is no new press.
  player.NoteScreen(kPause);
  player.PollHotkey();
  player.NoteScreen(kVisualiserScreen);
  pad = false;
  player.PollHotkey();
  EXPECT_EQ(picker.Opened(), 2);
}

TEST_F(VisualiserPlayerTest, EndingThePlayerEndsAnOpenPick) {
  HeldPicker picker;
  {
    PlayerServices services;
    services.pick = [&] { return picker.Pick(); };
    services.cancel_pick = [&] { picker.Release(std::nullopt); };
    Player player(std::move(services));
    player.NoteScreen(kVisualiserScreen);
    player.OpenPicker();
    std::unique_lock lock(picker.mutex);
    picker.changed.wait(lock, [&] { return picker.opened == 1; });
  }  // joins the pick, which the cancel has answered
  EXPECT_EQ(picker.Opened(), 1);
}

}  // namespace
}  // namespace fwk::music
