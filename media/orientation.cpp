#include "media/orientation.hpp"

#include <cmath>
#include <cstdlib>

namespace vt {

int upright_turn(double display_rotation) {
    if (!std::isfinite(display_rotation)) {
        return 0;
    }
    const long degrees = std::lround(display_rotation);
    if (std::abs(static_cast<double>(degrees) - display_rotation) > 0.5 || degrees % 90 != 0) {
        return 0;
    }
    // The display matrix turns the stored picture counter-clockwise by its angle; a clockwise
    // turn by the rest of the circle does the same.
    const long ccw = ((degrees % 360) + 360) % 360;
    return static_cast<int>((360 - ccw) % 360);
}

}  // namespace vt
