#pragma once
// Picture operations of the "Helper" group: an upright redraw at a bounded size, framed and shadowed
// thumbnails, fitting into a canvas, tinting through a picture's shape, and loading. Every operation
// returns a new picture and leaves its argument alone; any thread (imageWithContentsOfURL blocks it).

#include <array>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Painter.h"

namespace ImageHelper {

// The picture drawn upright from its orientation flag, its larger side (or, with onlyWidth, its
// width) brought down to `max`. A picture with an orientation code outside 0..7 comes back as it is.
kit::Image scaleAndRotateImage(const kit::Image& image, double max, bool onlyWidth = false);

// The picture scaled so that its larger side is `max` (enlarged too), with rounded corners of
// `cornerRadius`, a border of `borderSize` in `borderColor` (black when none) and, with a blur, a
// shadow moved by `shadowOffset` in `shadowColor` (the platform's default when none).
kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, double borderSize,
                                std::optional<kit::Color> borderColor, double cornerRadius, kit::Size shadowOffset,
                                double shadowBlurRadius, std::optional<kit::Color> shadowColor);
kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, kit::Size shadowOffset, double blurRadius,
                                std::optional<kit::Color> color);
kit::Image aspectScaleToMaxSize(const kit::Image& image, double max, double cornerRadius);
kit::Image aspectScaleToMaxSize(const kit::Image& image, double max);

// The picture fitted inside `size`, centred on a transparent canvas of exactly that size.
kit::Image aspectScaleToSize(const kit::Image& image, kit::Size size);
// The size the picture gets when its larger side is brought to `max`.
kit::Size aspectScaleSize(const kit::Image& image, double max);

// Into `painter`: `rect` filled with `color` where the picture is opaque.
void drawInRectWithAlphaMaskColor(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect,
                                  const kit::Color& color);
// The same with a vertical gradient of the two colours (the first at the bottom).
void drawInRectWithAlphaMaskGradient(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect,
                                     const std::array<kit::Color, 2>& colors);

// The picture at `url`, fetched on the calling thread; a null picture when nothing (or no picture) came.
kit::Image imageWithContentsOfURL(const std::string& url);
// The picture of the app package's file `name`; a null picture when there is none.
kit::Image imageWithResourcesPathCompontent(const std::string& name);

}  // namespace ImageHelper
