#pragma once
// Images in memory and PNG files on disk.
//
// An Image is a block of 8-bit pixels stored row by row from the top row down, each pixel
// `channels` bytes (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA). It is well formed when width and
// height are positive, channels is 1 to 4 and pixels holds exactly width * height * channels
// bytes. LoadPng fills one with the file's own channel count; SavePng refuses anything that is
// not well formed. Both log a clear error and return false on failure, and never throw; a failed
// load leaves the target image untouched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;

  // True when the size, channel count and pixel buffer agree (see above).
  bool IsValid() const;
  // Index of the first byte of pixel (x, y), y counted from the top row.
  size_t Offset(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
           static_cast<size_t>(channels);
  }
};

// Reads a PNG file into `image`.
bool LoadPng(const std::string& path, Image& image);
// Writes a well-formed image as a PNG file, replacing any file at `path`.
bool SavePng(const std::string& path, const Image& image);

}  // namespace engine
