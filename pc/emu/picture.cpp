// picture.cpp - a PNG of a text page, as a VGA screen shows it.
//
// The glyphs come from a PC console font (PSF, as Debian's console-data
// ships the VGA ROM font); the colours are the VGA's default palette.
// libpng writes the file and zlib reads a compressed font.
#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace pcemu {
namespace {

constexpr const char* kDefaultFont =
    "/usr/share/consolefonts/default8x16.psf.gz";
constexpr int kGlyphWidth = 8;
constexpr int kDotsPerCell = 9;  // the VGA's text modes draw 9-dot cells

// The VGA's 16 text colours, as its default palette sets them.
constexpr std::array<std::array<uint8_t, 3>, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

struct Font {
  int height = 0;
  // 256 glyphs in code page 437 order, `height` bytes each, bit 7 leftmost.
  std::vector<uint8_t> glyphs;
};

// The whole file, through zlib, which reads uncompressed files as they are.
bool read_file(const std::string& path, std::vector<uint8_t>& data,
               std::string& error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  uint8_t buf[16384];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0)
    data.insert(data.end(), buf, buf + n);
  int code = 0;
  const char* message = gzerror(f, &code);
  const bool ok = n == 0 && code == Z_OK;
  if (!ok) error = path + ": " + message;
  gzclose(f);
  return ok;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

// Decodes one UTF-8 sequence of a PSF2 table; 0 for a malformed one.
char32_t utf8(const uint8_t*& p, const uint8_t* end) {
  const uint8_t b = *p++;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t u = more == 3   ? b & 0x07
               : more == 2 ? b & 0x0F
               : more      ? b & 0x1F
                           : b;
  for (; more > 0; --more) {
    if (p == end || (*p & 0xC0) != 0x80) return 0;
    u = u << 6 | (*p++ & 0x3F);
  }
  return u;
}

// Reads a PSF version 1 or 2 font of 8-dot glyphs. A font with a Unicode
// table is put into code page 437 order through it; one without is taken
// to be in that order already, as the VGA's own font is.
bool load_font(const std::string& path, Font& font, std::string& error) {
  std::vector<uint8_t> d;
  if (!read_file(path, d, error)) return false;
  size_t header = 0, count = 0, size = 0;
  int width = 0, height = 0;
  bool table = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    header = 4;
    count = (d[2] & 0x01) ? 512 : 256;
    table = (d[2] & 0x02) != 0;
    width = kGlyphWidth;
    height = d[3];
    size = size_t(height);
  } else if (d.size() >= 32 && le32(&d[0]) == 0x864AB572) {
    psf2 = true;
    header = le32(&d[8]);
    table = (le32(&d[12]) & 1) != 0;
    count = le32(&d[16]);
    size = le32(&d[20]);
    height = int(le32(&d[24]));
    width = int(le32(&d[28]));
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (width != kGlyphWidth || height < 1 || height > 32 ||
      size != size_t(height) || count < 256 || count > 65536 ||
      header > d.size() || (d.size() - header) / size < count) {
    error = path + ": not a font of 256 or more glyphs 8 dots wide";
    return false;
  }
  const uint8_t* glyphs = d.data() + header;
  std::vector<size_t> index(256);
  for (size_t c = 0; c < 256; ++c) index[c] = c;
  if (table) {
    std::unordered_map<char32_t, size_t> by_code;
    const uint8_t* p = glyphs + count * size;
    const uint8_t* end = d.data() + d.size();
    for (size_t g = 0; g < count && p < end; ++g) {
      bool sequence = false;  // glyphs for combining sequences are skipped
      while (p < end) {
        char32_t u;
        if (psf2) {
          if (*p == 0xFF) {
            ++p;
            break;
          }
          if (*p == 0xFE) {
            ++p;
            sequence = true;
            continue;
          }
          u = utf8(p, end);
        } else {
          if (end - p < 2) {
            p = end;
            break;
          }
          u = char32_t(p[0] | p[1] << 8);
          p += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE) {
            sequence = true;
            continue;
          }
        }
        if (!sequence) by_code.emplace(u, g);
      }
    }
    for (size_t c = 0; c < 256; ++c) {
      const auto it = by_code.find(detail::cp437_glyph(uint8_t(c)));
      if (it != by_code.end()) index[c] = it->second;
    }
  }
  font.height = height;
  font.glyphs.assign(256 * size, 0);
  for (size_t c = 0; c < 256; ++c) {
    std::memcpy(&font.glyphs[c * size], glyphs + index[c] * size, size);
  }
  // 00h and FFh are blank on the PC, whatever the font puts there.
  std::memset(&font.glyphs[0], 0, size);
  std::memset(&font.glyphs[0xFF * size], 0, size);
  return true;
}

}  // namespace

std::string write_picture(const std::string& path, uint8_t page,
                          const PictureOptions& options) {
  detail::ensure_on();
  Font font;
  std::string error;
  if (!load_font(options.font.empty() ? kDefaultFont : options.font, font,
                 error)) {
    return error;
  }
  const int cols = std::min(columns(), 255), nrows = rows();
  if (cols < 1) return "the screen has no columns";
  // The 40-column modes draw every dot twice as wide.
  const int stretch = cols <= 40 ? 2 : 1;
  const int dots = kDotsPerCell * stretch;
  const uint32_t width = uint32_t(cols * dots);
  const uint32_t height = uint32_t(nrows * font.height);

  std::vector<uint8_t> pixels(size_t(width) * height);  // palette indexes
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint16_t v = cell(page, r, c);
      const uint8_t ch = uint8_t(v), attr = uint8_t(v >> 8);
      const uint8_t fg = attr & 0x0F;
      const uint8_t bg = options.bright_background ? attr >> 4 : attr >> 4 & 7;
      // Line-drawing characters join up across the ninth dot.
      const bool extend = ch >= 0xC0 && ch <= 0xDF;
      for (int y = 0; y < font.height; ++y) {
        const uint8_t bits =
            font.glyphs[size_t(ch) * size_t(font.height) + size_t(y)];
        uint8_t* row =
            &pixels[(size_t(r) * font.height + y) * width + size_t(c) * dots];
        for (int x = 0; x < kDotsPerCell; ++x) {
          const bool on = x < kGlyphWidth ? (bits >> (7 - x) & 1) != 0
                                          : extend && (bits & 1) != 0;
          for (int s = 0; s < stretch; ++s) row[x * stretch + s] = on ? fg : bg;
        }
      }
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kPalette.size();
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(),
                               png_int_32(width), kPalette.data())) {
    const std::string message = image.message;
    png_image_free(&image);
    return path + ": " + message;
  }
  return "";
}

}  // namespace pcemu
