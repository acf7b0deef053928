/*
 * Redraws pictures into fresh contexts to turn, shrink, frame, shadow or fit them, and loads
 * pictures by address or name. scaleAndRotateImage works on stored pixels and applies the
 * orientation itself, while the thumbnail and fitting operations start from the size in points and
 * open their contexts at the screen's scale. The short forms of aspectScaleToMaxSize all end in
 * the longest one, which draws picture, border and shadow in that order. Failed loads come back as
 * null pictures.
 */
#include "ui/ImageHelper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/HttpRequest.h"
#include "kit/ui/ImageContext.h"
#include "ui/ImageDrawing.h"
#include "net/RecipeRequest.h"

namespace ImageHelper {
namespace {

constexpr double kPi = std::numbers::pi;
const kit::Color kDefaultShadow = kit::Color::black().withAlpha(1.0 / 3.0);

// The transform that stands a picture flagged `orientation` upright, and whether it swaps the sides;
// nullopt for a code outside 0..7.
std::optional<std::pair<kit::AffineTransform, bool>> uprightTransform(int orientation, double w, double h) {
  using T = kit::AffineTransform;
  // Turning or mirroring about the origin can move the picture to negative coordinates, and the
  // translation brings it back. For code 2 the turn sends (x, y) to (y, -x), so adding w puts y in
  // 0..w again. Code 7 ends as (y, x), which is already in place and needs no translation.
  switch (orientation) {
    case 0:
      return std::pair{T::identity(), false};
    case 1:
      return std::pair{T::rotation(kPi).then(T::translation(w, h)), false};
    case 2:
      return std::pair{T::rotation(3 * kPi / 2).then(T::translation(0, w)), true};
    case 3:
      return std::pair{T::rotation(kPi / 2).then(T::translation(h, 0)), true};
    case 4:
      return std::pair{T::scale(-1, 1).then(T::translation(w, 0)), false};
    case 5:
      return std::pair{T::scale(1, -1).then(T::translation(0, h)), false};
    case 6:
      return std::pair{T::rotation(3 * kPi / 2).then(T::scale(-1, 1)).then(T::translation(h, w)), true};
    case 7:
      return std::pair{T::rotation(kPi / 2).then(T::scale(-1, 1)), true};
    default:
      return std::nullopt;
  }
}

// The rounded rectangle of the framed thumbnail: from the top edge clockwise through the corners.
kit::Path roundedPath(const kit::Rect& r, double radius) {
  kit::Path path;
  // Starts one radius right of the top-left corner, where the last arc ends. Each arc is given the
  // corner it rounds and the far end of the next side.
  path.moveTo({r.minX() + radius, r.minY()});
  path.arcTo({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, radius);
  path.arcTo({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, radius);
  path.arcTo({r.minX(), r.maxY()}, {r.minX(), r.minY()}, radius);
  path.arcTo({r.minX(), r.minY()}, {r.maxX(), r.minY()}, radius);
  path.close();
  return path;
}

}  // namespace

kit::Image scaleAndRotateImage(const kit::Image& image, double max, bool onlyWidth) {
  // A null picture or a limit of zero or less gives the argument back, not a null picture.
  if (image.isNull() || max <= 0) return image;
  const double W = image.width(), H = image.height();
  auto upright = uprightTransform(image.orientation(), W, H);
  // An orientation code the platform does not define: nothing sensible to turn, so the picture stays.
  if (!upright) return image;
  kit::Size bounds{W, H};
  if (!onlyWidth) {
    // A picture within the limit keeps its size; this operation never enlarges. With max 500, 2000
    // x 1000 has ratio 2 and becomes 500 x 250.
    if (W > max || H > max) {
      const double ratio = W / H;
      bounds = ratio > 1 ? kit::Size{max, max / ratio} : kit::Size{ratio * max, max};
    }
  } else if (W > max) {
    bounds = {max, max / (W / H)};
  }
  // The factor has to be taken before the swap, while both widths still belong to the stored
  // pixels. For 2000 x 1000 brought to 500 x 250 it is 0.25; with code 3 the canvas then becomes
  // 250 x 500.
  const double s = bounds.width / W;
  const auto [transform, swaps] = *upright;
  if (swaps) std::swap(bounds.width, bounds.height);

  kit::ImageContext context(bounds);
  kit::Painter& p = context.painter();
  const int o = image.orientation();
  // drawRawBitmap puts the first row at the larger y. For codes 2 and 3 that row has become a
  // column after the turn, so x is mirrored here instead of y. With code 3 the first stored pixel
  // ends in the top right corner.
  if (o == 2 || o == 3) {
    p.scale(-s, s);
    p.translate(-H, 0);
  } else {
    p.scale(s, -s);
    p.translate(0, -H);
  }
  p.concat(transform);
  ImageDrawing::drawRawBitmap(p, image, {0, 0, W, H});
  // At scale 1 the size in points equals the size in pixels.
  return context.image().withScale(1);
}

kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, double borderSize,
                                std::optional<kit::Color> borderColor, double cornerRadius, kit::Size shadowOffset,
                                double shadowBlurRadius, std::optional<kit::Color> shadowColor) {
  if (image.isNull() || max <= 0) return {};
  const kit::Size size = ImageDrawing::pointSize(image);
  // The larger quotient decides, so both sides fit: 400 x 200 with max 100 gives 4 and 2, and
  // dividing by 4 makes 100 x 50. A quotient below 1 enlarges the picture.
  const double ratio = std::max(size.width / max, size.height / max);
  const double nw = size.width / ratio, nh = size.height / ratio;
  const double b = borderSize;
  const kit::Rect inner{b, b, nw, nh};

  // The border's room is added around the scaled picture: 100 x 50 with a border of 4 needs a
  // canvas of 108 x 58.
  kit::ImageContext framed({nw + 2 * b, nh + 2 * b}, ImageDrawing::screenScale());
  kit::Painter& p = framed.painter();
  p.save();
  std::optional<kit::Path> outline;
  if (cornerRadius > 0) {
    // The radius stops at half the width, rounded down, so the two arcs on the top edge cannot
    // overlap: a width of 101 allows at most 50.
    outline = roundedPath(inner, std::min(cornerRadius, std::floor(nw / 2)));
    p.clipToPath(*outline);
  }
  p.drawImage(image, inner);
  // The clip must be gone before the border is drawn. A stroke is centred on its line, and the
  // clip would cut off its outer half.
  p.restore();
  if (b > 0) {
    p.setLineWidth(b);
    p.setStrokeColor(borderColor.value_or(kit::Color::black()));
    if (outline)
      p.strokePath(*outline);
    else
      p.strokeRect(inner);
  }
  const kit::Image picture = framed.image();
  // The blur alone decides whether there is a shadow; an offset or colour without blur has no
  // effect.
  if (shadowBlurRadius <= 0) return picture;

  const double k = shadowBlurRadius;
  const kit::Size pictureSize = ImageDrawing::pointSize(picture);
  // The blur radius is left free on each side: 108 x 58 with a blur of 5 gets a canvas of 118 x
  // 68.
  kit::ImageContext shadowed({pictureSize.width + 2 * k, pictureSize.height + 2 * k}, ImageDrawing::screenScale());
  shadowed.painter().drawImageWithShadow(picture, {k, k, pictureSize.width, pictureSize.height}, shadowOffset, k,
                                         shadowColor.value_or(kDefaultShadow));
  return shadowed.image();
}

kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, kit::Size shadowOffset, double blurRadius,
                                std::optional<kit::Color> color) {
  return aspectScaleToMaxSize(image, max, 0, std::nullopt, 0, shadowOffset, blurRadius, color);
}

kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, double cornerRadius) {
  // The zero blur ends the long form before its shadow step, and the zero border skips the stroke.
  return aspectScaleToMaxSize(image, max, 0, std::nullopt, cornerRadius, {}, 0, std::nullopt);
}

kit::Image aspectScaleToMaxSize(const kit::Image& image, double max) {
  return aspectScaleToMaxSize(image, max, 0, std::nullopt, 0, {}, 0, std::nullopt);
}

kit::Image aspectScaleToSize(const kit::Image& image, kit::Size target) {
  if (image.isNull() || target.width <= 0 || target.height <= 0) return {};
  const kit::Size size = ImageDrawing::pointSize(image);
  const double ratio = std::max(size.width / target.width, size.height / target.height);
  const double nw = size.width / ratio, nh = size.height / ratio;
  kit::ImageContext context(target, ImageDrawing::screenScale());
  // The spare room is split evenly: 400 x 200 in a 100 x 100 target is drawn as 100 x 50 at y =
  // 25.
  context.painter().drawImage(image, {(target.width - nw) / 2, (target.height - nh) / 2, nw, nh});
  return context.image();
}

kit::Size aspectScaleSize(const kit::Image& image, double max) {
  const kit::Size size = ImageDrawing::pointSize(image);
  // Sizes of zero are turned away here, since they would make the ratio zero and the division
  // below meaningless.
  if (max <= 0 || size.width <= 0 || size.height <= 0) return {};
  const double ratio = std::max(size.width / max, size.height / max);
  return {size.width / ratio, size.height / ratio};
}

void drawInRectWithAlphaMaskColor(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect,
                                  const kit::Color& color) {
  painter.save();
  painter.fillMask(image, rect, color);
  painter.restore();
}

void drawInRectWithAlphaMaskGradient(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect,
                                     const std::array<kit::Color, 2>& colors) {
  painter.save();
  painter.fillMaskWithGradient(image, rect, colors[0], colors[1]);
  painter.restore();
}

kit::Image imageWithContentsOfURL(const std::string& url) {
  auto request = kit::HttpRequest::create(url);
  request->setCarriesNoSecret(true);  // a picture's address: it may be served from anywhere
  // The request's settings have to be made before it is started.
  net::boundAsPicture(*request);
  auto reply = request->startSynchronous();
  // No reply, an empty body and a body that does not decode all give the same null picture, so the
  // caller cannot tell them apart.
  if (!reply || reply->body.empty()) return {};
  auto picture = kit::Image::decode(reply->body);
  return picture ? *picture : kit::Image();
}

kit::Image imageWithResourcesPathCompontent(const std::string& name) {
  auto picture = kit::Image::named(name);
  return picture ? *picture : kit::Image();
}

}  // namespace ImageHelper
