#pragma once
// Gives the image view the factories of the tools this library holds. A program that lets the
// user paint, clone, fill or turn in a view calls it once before its views ask for the tools.
// It also makes the rich-text editor the engine that draws formatted text layers.
namespace rs {

void RegisterViewTools();

} // namespace rs
