/*
 * Turns PNG, JPEG and GIF bytes into pictures, encodes pictures as JPEG or PNG, and derives
 * resized, cropped or re-tagged ones. Pixels, orientation and scale sit together in an Impl held
 * as const, so a method that changes one of them builds a new Impl and leaves other holders of the
 * old one untouched. A picture asked for by name becomes a path, then the file's bytes, then goes
 * through the same decoding as bytes from memory. An Image without an Impl is the null picture,
 * with size 0. Failed decoding and encoding come back as errors, while a bad size or crop area
 * gives the null picture.
 */
#include "kit/Image.h"

#include <QBuffer>
#include <algorithm>
#include <QImageReader>

#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ImageImpl.h"

namespace kit {

Image::Image() = default;
Image::~Image() = default;
Image::Image(const Image&) = default;
Image& Image::operator=(const Image&) = default;
Image::Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

namespace {

// The format a picture's first bytes show, among those the kit decodes; nullptr for any other. A
// reader left to find the format itself asks every image plugin in turn, which loads them all (the
// JPEG library among them) even for a PNG; told the format, it takes Qt's own PNG decoder, or loads
// that one format's plugin.
const char* formatOf(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return "png";
  if (bytes.starts_with("\xFF\xD8"sv)) return "jpeg";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return "gif";
  return nullptr;
}

// A reader of a picture's bytes in the given format.
struct PictureReader {
  PictureReader(std::string_view bytes, const char* format) : data(toQByteArray(bytes)), buffer(&data) {
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(format);
    // With detection off, the reader tries only the format set above; left on, it would go on to
    // probe the contents with other formats.
    reader.setAutoDetectImageFormat(false);
  }
  // The order of these three members matters: buffer holds the address of data, and reader that of
  // buffer. They are built in this order and destroyed in reverse, so neither address outlives its
  // target.
  QByteArray data;
  QBuffer buffer;
  QImageReader reader;
};

}  // namespace

// Reads a single image, so an animated GIF gives its first frame; decodeAnimation reads the rest.
Result<Image> Image::decode(std::string_view bytes) {
  if (bytes.empty()) return fail(ErrorCode::Parse, "no picture data");
  const char* format = formatOf(bytes);
  if (!format) return fail(ErrorCode::Parse, "not a PNG, JPEG or GIF picture");
  PictureReader picture(bytes, format);
  QImageReader& reader = picture.reader;
  QImage image = reader.read();
  if (image.isNull()) return fail(ErrorCode::Parse, "picture does not decode: " + fromQString(reader.errorString()));
  return fromQImage(std::move(image));
}

Result<Image::Animation> Image::decodeAnimation(std::string_view bytes) {
  if (bytes.empty()) return fail(ErrorCode::Parse, "no picture data");
  const char* format = formatOf(bytes);
  if (!format) return fail(ErrorCode::Parse, "not a PNG, JPEG or GIF picture");
  PictureReader picture(bytes, format);
  QImageReader& reader = picture.reader;
  constexpr int kMaxFrames = 1000;  // a bound on what one picture may make us hold
  Animation animation;
  // Frames past the limit are neither held nor counted in the duration. A frame that fails to
  // decode ends the loop but keeps those before it, so only a picture without one good frame is an
  // error.
  while (static_cast<int>(animation.frames.size()) < kMaxFrames) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    // The delay is that of the frame just read, in milliseconds, so it is asked for after read().
    // Three frames of 100 ms add up to 0.3 seconds; a negative delay counts as 0.
    animation.duration += std::max(0, reader.nextImageDelay()) / 1000.0;
    animation.frames.push_back(fromQImage(std::move(frame)));
    // A still format stops here with its one frame, without a second read that could only fail.
    if (!reader.supportsAnimation() || !reader.canRead()) break;
  }
  if (animation.frames.empty())
    return fail(ErrorCode::Parse, "picture does not decode: " + fromQString(reader.errorString()));
  return animation;
}

Result<Image> Image::load(const std::filesystem::path& path) {
  auto bytes = files::readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = decode(*bytes);
  // The error code stays as decode gave it, so callers can still tell the cases apart; only the
  // message gains the path.
  if (!image) return fail(image.error().code, path.string() + ": " + image.error().message);
  return image;
}

Result<Image> Image::named(const std::string& name) { return load(Paths::resource(name)); }

bool Image::isNull() const { return !impl_ || impl_->image.isNull(); }
// Asks whether the image can carry alpha, without scanning its pixels: a picture in an ARGB format
// is not opaque here even if each pixel is. The null picture is not opaque either.
bool Image::isOpaque() const { return !isNull() && !impl_->image.hasAlphaChannel(); }
int Image::width() const { return impl_ ? impl_->image.width() : 0; }
int Image::height() const { return impl_ ? impl_->image.height() : 0; }

namespace {

// A quality of -1 leaves the choice to Qt; otherwise it runs from 0 to 100.
Result<std::string> encode(const QImage& image, const char* format, int quality) {
  if (image.isNull()) return fail(ErrorCode::InvalidArgument, "cannot encode an empty picture");
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality))
    return fail(ErrorCode::Unsupported, std::string("cannot encode ") + format);
  return fromQByteArray(out);
}

}  // namespace

Result<std::string> Image::encodeJpeg(int quality) const {
  // JPEG has no alpha: flatten onto white rather than let transparent areas turn black.
  QImage source = toQImage(*this);
  // A null picture skips the flattening and is refused in encode.
  if (!source.isNull() && source.hasAlphaChannel()) {
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // Premultiplied channels already hold colour times alpha, so blending onto white only needs
    // the white share, 255 - a, added to each.
    QImage rgb = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      QRgb* o = reinterpret_cast<QRgb*>(flat.scanLine(y));
      for (int x = 0; x < rgb.width(); ++x) {
        const int a = qAlpha(in[x]);
        // Half-transparent red with a = 128 is stored as (128, 0, 0) and becomes (255, 127, 127).
        // A premultiplied channel is at most a, so the sum stays within 255.
        o[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
      }
    }
    source = flat;
  }
  // The clamp also turns -1 into 0, so a caller cannot reach Qt's default quality this way.
  return encode(source, "JPEG", std::clamp(quality, 0, 100));
}

Result<std::string> Image::encodePng() const { return encode(toQImage(*this), "PNG", -1); }

// Stretches to exactly the given size, whatever the proportions. Only the pixels are handed on,
// not this picture's orientation or scale.
Image Image::scaled(int width, int height) const {
  if (isNull() || width <= 0 || height <= 0) return Image();
  return fromQImage(impl_->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

Image Image::cropped(int x, int y, int width, int height) const {
  if (isNull()) return Image();
  // The area is cut to the picture first, because QImage::copy would fill whatever lies outside
  // with zero pixels. The result may thus be smaller than asked: 50 x 50 at (80, 80) of a 100 x
  // 100 picture gives 20 x 20.
  const QRect area = QRect(x, y, width, height).intersected(impl_->image.rect());
  if (area.isEmpty()) return Image();
  return fromQImage(impl_->image.copy(area));
}

int Image::orientation() const { return impl_ ? impl_->orientation : 0; }

Image Image::withOrientation(int orientation) const {
  if (!impl_) return Image();
  // Copying the Impl is cheap: QImage shares its pixel data between copies until one of them is
  // written to.
  auto copy = std::make_shared<Impl>(*impl_);
  copy->orientation = orientation;
  return Image(std::move(copy));
}

double Image::scale() const { return impl_ ? impl_->scale : 1; }

Image Image::withScale(double scale) const {
  // Unlike a bad size in scaled, a scale of zero or less is ignored and the picture comes back
  // unchanged.
  if (!impl_ || scale <= 0) return *this;
  auto copy = std::make_shared<Impl>(*impl_);
  copy->scale = scale;
  return Image(std::move(copy));
}

std::vector<std::uint32_t> Image::premultipliedPixels() const {
  if (isNull()) return {};
  const QImage argb = impl_->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(argb.width()) * static_cast<std::size_t>(argb.height()));
  // Copied row by row, top first, since a QImage's rows need not follow each other in memory
  // without a gap.
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    out.insert(out.end(), row, row + argb.width());
  }
  return out;
}

Image Image::fromPremultipliedPixels(int width, int height, const std::vector<std::uint32_t>& pixels) {
  // The sides are widened to size_t before multiplying, so a large picture does not overflow int.
  // The count must match exactly: 2 x 3 takes 6 pixels, and 5 or 7 give the null picture.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return Image();
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
                reinterpret_cast<QRgb*>(image.scanLine(y)));
  return fromQImage(std::move(image));
}

}  // namespace kit
