#pragma once
// Gives the image view the factories of the tools this library holds. A program that lets the
// user paint, clone, fill or turn in a view calls it once before its views ask for the tools.
namespace rs {

void RegisterViewTools();

} // namespace rs
