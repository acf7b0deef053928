#pragma once
// Device and interface orientations, with the platform's numbering (interface landscape left is
// device landscape right and the other way round; both use the device's numbers here).

namespace kit {

enum class Orientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6
};

inline constexpr unsigned orientationMask(Orientation o) { return 1u << static_cast<unsigned>(o); }
namespace OrientationMask {
inline constexpr unsigned Portrait = orientationMask(Orientation::Portrait);
inline constexpr unsigned PortraitUpsideDown = orientationMask(Orientation::PortraitUpsideDown);
inline constexpr unsigned LandscapeLeft = orientationMask(Orientation::LandscapeLeft);
inline constexpr unsigned LandscapeRight = orientationMask(Orientation::LandscapeRight);
inline constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
inline constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
inline constexpr unsigned AllButUpsideDown = Portrait | Landscape;
}  // namespace OrientationMask

inline bool isLandscape(Orientation o) { return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight; }
inline bool isPortrait(Orientation o) { return o == Orientation::Portrait || o == Orientation::PortraitUpsideDown; }

}  // namespace kit
