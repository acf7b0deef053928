#pragma once
// Decoded pictures: PNG, JPEG and GIF in; size; JPEG and PNG out. Usable on any thread.
// Copies share the pixels.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Result.h"

namespace kit {

class Image {
 public:
  Image();
  ~Image();
  Image(const Image&);
  Image& operator=(const Image&);

  static Result<Image> decode(std::string_view bytes);
  // Every frame of an animated picture (a GIF) with its delay in seconds; one frame for a still one.
  struct Animation {
    std::vector<Image> frames;
    double duration = 0;  // the frames' delays together
  };
  static Result<Animation> decodeAnimation(std::string_view bytes);
  static Result<Image> load(const std::filesystem::path& path);
  // A picture of the app package (Paths::resources() / name).
  static Result<Image> named(const std::string& name);

  bool isNull() const;
  // Whether it has no see-through pixel: a picture without alpha.
  bool isOpaque() const;
  int width() const;
  int height() const;

  // quality 0..100
  Result<std::string> encodeJpeg(int quality = 80) const;
  Result<std::string> encodePng() const;

  // Simple geometry; a null image stays null.
  Image scaled(int width, int height) const;  // exactly this size
  Image cropped(int x, int y, int width, int height) const;

  // How the pixels are meant to be shown, with the platform's codes: 0 up, 1 down, 2 left, 3 right,
  // 4..7 the same mirrored. The pixels themselves are never turned; drawing code reads the flag.
  int orientation() const;
  Image withOrientation(int orientation) const;  // the same pixels, flagged
  // Pixels per point (2 for a double-density picture).
  double scale() const;
  Image withScale(double scale) const;

  // The pixels as premultiplied ARGB words (0xAARRGGBB), row by row, and back.
  std::vector<std::uint32_t> premultipliedPixels() const;
  static Image fromPremultipliedPixels(int width, int height, const std::vector<std::uint32_t>& pixels);

  struct Impl;
  const Impl* impl() const { return impl_.get(); }
  explicit Image(std::shared_ptr<const Impl> impl);

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace kit
