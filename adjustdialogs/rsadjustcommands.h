#pragma once
// The adjustment dialogs as rows of the command registry (rscommands.h), "adjust.<command>",
// category "adjust", captioned with message words: the effects dialog on the whole image
// ("adjust.EditImage") and on its colours ("adjust.AdjustColors"), run on a processing
// component or an image view (its component) with an image; the current layer's properties
// ("adjust.LayerProperties") and the brush's ("adjust.BrushProperties"), run on an image
// view. RegisterAdjustDialogsUnit registers them.
namespace rs {

void RegisterAdjustCommands();

} // namespace rs
