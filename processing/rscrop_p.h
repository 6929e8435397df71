#pragma once
// Switches of the cropping workers, for tests.

namespace rs {

// Whether the quadrilateral crop may use the processor's vector instructions (default: when
// it has them). Both ways give identical pixels; tests switch it off to check the plain
// loops too. Not meant to be changed while a crop runs.
void SetQuadCropSimdEnabled(bool Enabled);

} // namespace rs
