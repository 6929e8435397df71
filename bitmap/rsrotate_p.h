#pragma once
// Switches of the rotation kernels, for tests.

namespace rs {

// Whether the bilinear rotation and the 1-bit quarter turn may use the processor's vector
// instructions (default: when it has them). Both ways give identical pixels; tests switch it off to check the
// plain loops too. Not meant to be changed while a rotation runs.
void SetRotateSimdEnabled(bool Enabled);
bool RotateSimdEnabled();

} // namespace rs
