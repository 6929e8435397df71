#pragma once
// What the image view's layer text commands (view/rslayerpropcommands.h) do to its formatted
// in-place editor, a TRSRichEdit: installed by RegisterViewTools.
namespace rs {

void RegisterLayerRichTextCommands();

} // namespace rs
