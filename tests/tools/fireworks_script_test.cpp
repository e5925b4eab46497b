// fireworks_script --dump: the sample chart's frame drawn by the game's particle drawer on the GL
// back end. Once the first shells have burst the picture holds the palette's bright, saturated
// colours; on the first frame, before any shell has even launched, it is black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/image/image_file.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/firework_pixels.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFireworksScript = fs::path(FWK_BINARY_DIR) / "fireworks_script";
const std::string kSampleChart =
    std::string(FWK_SOURCE_DIR) + "/tools/fireworks_script/sample_chart.txt";

struct Dump {
  int status = -1;
  std::string output;
  std::optional<loom::image::RgbaImage> picture;
};

Dump RunDump(const fs::path& folder, const std::vector<std::string>& arguments,
             const fs::path& picture) {
  Dump dump;
  const fs::path output = folder / "output.txt";
  std::vector<std::string> all = {"--data", std::string(FWK_GAMEDATA_DIR) + "/assets"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  dump.status = fwk::RunProgram(kFireworksScript, all, output);
  dump.output = fwk::test::ReadWholeFile(output);
  std::string error;
  if (fs::exists(picture)) dump.picture = loom::image::ReadImageFile(picture, &error);
  return dump;
}

TEST(FireworksScriptDumpTest, TheBurstsFrameShowsThePalette) {
  fwk::test::TempFolder folder;
  struct Case {
    const char* frames;
    bool bursts;
  };
  // The first shell launches at 0.1 s and bursts at 1.1 s (frame 66 at 60 frames a second).
  for (const Case c : {Case{"1", false}, Case{"100", true}}) {
    SCOPED_TRACE(c.frames);
    const fs::path picture = folder.path() / (std::string(c.frames) + ".png");
    const Dump dump = RunDump(
        folder.path(), {"--chart", kSampleChart, "--frames", c.frames, "--dump", picture.string()},
        picture);
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_NE(dump.output.find("dumped frame=" + std::to_string(std::atoi(c.frames) - 1)),
              std::string::npos)
        << dump.output;
    ASSERT_TRUE(dump.picture.has_value());
    EXPECT_EQ(dump.picture->width, 640u);
    EXPECT_EQ(dump.picture->height, 360u);
    const int64_t bright = fwk::test::BrightSaturatedPixels(dump.picture->rgba);
    if (c.bursts) {
      EXPECT_GT(bright, 50) << dump.output;
    } else {
      int64_t lit = 0;
      for (size_t i = 0; i < dump.picture->rgba.size(); i += 4) {
        lit += dump.picture->rgba[i] + dump.picture->rgba[i + 1] + dump.picture->rgba[i + 2];
      }
      EXPECT_EQ(lit, 0);
    }
  }
}

TEST(FireworksScriptDumpTest, BadDumpsAreRefused) {
  fwk::test::TempFolder folder;
  const std::string picture = (folder.path() / "p.png").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      // No frame to draw.
      {{"--chart", kSampleChart, "--frames", "0", "--dump", picture}, 1},
      // The Visualiser has no dump.
      {{"--visualiser", kSampleChart, "--frames", "3", "--dump", picture}, 1},
      // A folder that does not exist.
      {{"--chart", kSampleChart, "--frames", "2", "--dump",
        (folder.path() / "missing" / "p.png").string()},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Dump dump = RunDump(folder.path(), c.arguments, picture);
    EXPECT_EQ(dump.status, c.status) << dump.output;
    EXPECT_FALSE(dump.picture.has_value());
  }
}

}  // namespace
