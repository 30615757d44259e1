#pragma once
// The turn that makes a stored picture upright, from the rotation its video stream carries.

namespace vt {

// The clockwise turn, in degrees (0, 90, 180 or 270), that makes a stored picture upright,
// from the counter-clockwise rotation of its display matrix as the decoder reports it (any
// angle; values that are not a multiple of 90 count as 0, mirrored pictures are not undone).
int upright_turn(double display_rotation);

}  // namespace vt
