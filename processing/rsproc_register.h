#pragma once
// The processing library's step of the start chain: it gives the image views (a floor
// below, which cannot make a processing component itself) the factory of their processing
// component, and the layers the kernels of their glow, soft shadow and edge smoothing.
// Call before StartStaticUnits, as RegisterCodecsUnits.
namespace rs {

void RegisterProcessingUnit();

} // namespace rs
