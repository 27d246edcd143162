// The small gear the window's settings control shows: drawn in code, so it
// looks the same whatever icon theme the desktop has, or none.
#ifndef LUMERIN_APP_GEAR_ICON_H_
#define LUMERIN_APP_GEAR_ICON_H_

#include <QIcon>

namespace lumerin {

// A dark grey gear with eight teeth and a hole, on a transparent ground.
[[nodiscard]] QIcon GearIcon();

}  // namespace lumerin

#endif  // LUMERIN_APP_GEAR_ICON_H_
