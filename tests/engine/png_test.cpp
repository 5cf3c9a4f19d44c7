// PNG files the visual tests write and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/image.h"

namespace {

namespace fs = std::filesystem;
using engine::Image;

// Each test gets its own folder in the system's temporary directory, named after the run's seed
// and the test, so tests of one run never read each other's files.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lanesplit-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Every byte distinct enough that a swapped row, a wrong stride or a lost channel shows.
Image Pattern(int w, int h, int channels) {
  Image im{w, h, channels, {}};
  // Widening w first keeps the whole product in size_t, so it cannot overflow int.
  im.pixels.resize(static_cast<size_t>(w) * h * channels);
  // The sum wraps at 256: bytes 0 to 3 are 0, 7, 14 and 22, and byte 35 (245 + 11) is 0 again.
  for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = static_cast<uint8_t>(i * 7 + i / 3);
  return im;
}

TEST_F(PngTest, RoundTripKeepsSizeChannelsAndEveryPixel) {
  struct Case {
    int w, h, channels;
  };
  // Odd widths make rows whose length is not a multiple of four bytes.
  for (const Case c : {Case{1, 1, 1}, Case{5, 3, 2}, Case{7, 4, 3}, Case{13, 9, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.channels);
    const Image out = Pattern(c.w, c.h, c.channels);
    // All four cases reuse one path, so each save after the first must replace an existing file.
    const std::string path = File("round_trip.png");
    ASSERT_TRUE(engine::SavePng(path, out));
    Image in;
    ASSERT_TRUE(engine::LoadPng(path, in));
    EXPECT_EQ(in.width, c.w);
    EXPECT_EQ(in.height, c.h);
    EXPECT_EQ(in.channels, c.channels);
    EXPECT_EQ(in.pixels, out.pixels);
  }
}

TEST_F(PngTest, MalformedImagesAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    Image image;
  };
  // 4 x 4 x 3 needs 48 bytes; dropping one leaves 47, so only the buffer length is wrong here. In
  // the five_channels case the 20 bytes do match 2 x 2 x 5, leaving the channel count as the only
  // fault.
  Image shortBuffer = Pattern(4, 4, 3);
  shortBuffer.pixels.pop_back();
  const std::vector<Case> cases = {
      {"empty", Image{}},
      {"zero_width", Image{0, 4, 3, {}}},
      {"negative_height", Image{4, -1, 3, {}}},
      {"five_channels", Image{2, 2, 5, std::vector<uint8_t>(20)}},
      {"short_buffer", shortBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int errors = 0;
    engine::LogSubscription sub([&](engine::LogLevel level, const std::string&) {
      if (level == engine::LogLevel::Error) ++errors;
    });
    const std::string path = File(std::string(c.name) + ".png");
    EXPECT_FALSE(engine::SavePng(path, c.image));
    EXPECT_FALSE(fs::exists(path));
    // Exactly one error: a silent refusal fails, and so does one reported twice.
    EXPECT_EQ(errors, 1);
  }
}

TEST_F(PngTest, UnreadableFilesFailAndLeaveTheImageAlone) {
  // The bytes begin with the real PNG signature, so a check of the signature alone would accept
  // them. The temporary stream closes at the end of the statement, before anything loads the file.
  std::ofstream(File("garbage.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n but then nothing";
  std::ofstream(File("empty.png"), std::ios::binary).close();  // an empty file
  for (const std::string name : {"missing.png", "garbage.png", "empty.png"}) {
    SCOPED_TRACE(name);
    int errors = 0;
    engine::LogSubscription sub([&](engine::LogLevel level, const std::string&) {
      if (level == engine::LogLevel::Error) ++errors;
    });
    // The image starts with real content, so a load that clears or resizes it before failing is
    // caught.
    Image im = Pattern(2, 2, 3);
    const Image before = im;
    EXPECT_FALSE(engine::LoadPng(File(name), im));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(im.width, before.width);
    EXPECT_EQ(im.pixels, before.pixels);
  }
}

}  // namespace
