#pragma once
// Internals of the Gaussian blur that tests reach.

namespace rs {

// Whether the blur may use the processor's vector instructions (default: when it has
// them). Both ways give identical results; tests switch it off to check the plain loops
// too. Not meant to be changed while a blur runs.
void SetBlurSimdEnabled(bool Enabled);
bool BlurSimdEnabled();

} // namespace rs
