/*
 * Reads and writes PNG files through stb, whose code is compiled into this one translation unit.
 * Loading copies stb's decoded buffer into the caller's Image and then frees it. Saving hands the
 * pixel vector to stb only after IsValid has shown that its length matches the dimensions stb will
 * walk.
 */
#include "engine/platform/image.h"

#include <limits>

#include "engine/core/log.h"

// stb's implementations live here, compiled as static functions: Debian's libstb.so (which
// Dear ImGui needs for its font rasteriser) exports the same names, and this keeps ours private.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

bool Image::IsValid() const {
  if (width <= 0 || height <= 0 || channels < 1 || channels > 4) return false;
  // Each factor is widened before multiplying, so the product is not formed in int: 40000 x 30000
  // x 4 is 4,800,000,000, beyond a 32-bit int.
  const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  return pixels.size() == expected;
}

bool LoadPng(const std::string& path, Image& image) {
  int w = 0, h = 0, c = 0;
  // The final 0 requests the file's own channel count, so c also describes the layout of the
  // returned buffer.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &c, 0);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    Log::Error("[IMAGE] could not read PNG {0}: {1}", path, reason ? reason : "unknown error");
    return false;
  }
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c);
  image.width = w;
  image.height = h;
  image.channels = c;
  image.pixels.assign(data, data + size);
  stbi_image_free(data);
  return true;
}

bool SavePng(const std::string& path, const Image& image) {
  if (!image.IsValid()) {
    Log::Error("[IMAGE] not writing {0}: malformed image {1}x{2}, {3} channels, {4} bytes", path, image.width,
               image.height, image.channels, image.pixels.size());
    return false;
  }
  // stb takes the stride as an int, so it is computed in 64 bits and checked before the cast.
  const long long stride = static_cast<long long>(image.width) * image.channels;
  if (stride > std::numeric_limits<int>::max()) {
    Log::Error("[IMAGE] not writing {0}: rows of {1} bytes are too long", path, stride);
    return false;
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                     static_cast<int>(stride)) == 0) {
    Log::Error("[IMAGE] could not write PNG {0}", path);
    return false;
  }
  return true;
}

}  // namespace engine
