#pragma once
// Picture operations of the "scale" group: stretching, cropping (also the centred square of the
// author pages), rounded corners, rotation and a few small makers. Every operation returns a new
// picture; any thread.

#include <string>

#include "kit/Image.h"
#include "kit/ui/Geometry.h"

namespace ImageScale {

// The picture stretched to exactly `size` (the aspect is not kept).
kit::Image scaleToSize(const kit::Image& image, kit::Size size);
kit::Image rescaleImageToSize(const kit::Image& image, kit::Size size);
// The part of the stored pixels inside `rect`, measured from the top-left corner (the orientation
// flag is not applied).
kit::Image cropImageToRect(const kit::Image& image, const kit::Rect& rect);
// The size that covers `box` with the picture's aspect: a portrait picture takes the box's width.
kit::Size calculateNewSizeForCroppingBox(const kit::Image& image, kit::Size box);
// Scaled to cover `size`, then its centre cut out at `size`.
kit::Image cropCenterAndScaleImageToSize(const kit::Image& image, kit::Size size);
// `image` drawn into `size` with corners cut by 5-pixel arcs.
kit::Image createRoundedRectImage(const kit::Image& image, kit::Size size);
// The same three through a plain bitmap.
kit::Image exRescaleImageToSize(const kit::Image& image, kit::Size size);
kit::Image exCropImageToRect(const kit::Image& image, const kit::Rect& rect);
kit::Image exCropCenterAndScaleImageToSize(const kit::Image& image, kit::Size size);
// The same pixels at scale 1, flagged orientation 3 (right); the argument is not used.
kit::Image imageRotated(const kit::Image& image, double unused);
// Turned by `degrees` on a canvas as large as the turned box.
kit::Image rotateUIImage(const kit::Image& image, double degrees);
// The centred square.
kit::Image cropCenterOfImage(const kit::Image& image);
// The app package's picture `name`.`type`; a null picture when there is none.
kit::Image imageAdapterOfName(const std::string& name, const std::string& type);
// An opaque white 5 x 5 picture.
kit::Image whiteImage();

// The rotation both rotating operations share, by an angle in radians.
kit::Image rotatedByRadians(const kit::Image& image, double radians);

}  // namespace ImageScale
