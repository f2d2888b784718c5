// png.h - reading back a picture the emulated PC wrote.
#ifndef ZUL_TESTS_SUPPORT_PNG_H
#define ZUL_TESTS_SUPPORT_PNG_H

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// An RGB picture, 3 bytes a dot, rows top to bottom.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The dot at (x, y) as 0xRRGGBB.
  uint32_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Decodes a PNG file; a file that is no PNG fails the test and gives an
// empty picture.
inline Picture read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  out.width = image.width;
  out.height = image.height;
  return out;
}

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_PNG_H
