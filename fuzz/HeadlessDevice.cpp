// The device facts the speech front end's helpers read, for the fuzz tree: it builds no window
// system, so the screen and system version are fixed values of a phone.
#include "kit/ui/Application.h"

namespace kit {
namespace Screen {
Rect bounds() { return {{0, 0}, {320, 480}}; }
double scale() { return 2.0; }
}  // namespace Screen
namespace Device {
std::string systemVersion() { return "6.0"; }
}  // namespace Device
}  // namespace kit
