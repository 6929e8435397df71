// Commands of the main window whose work is not written yet: each does nothing until its
// own file (frmmain_draw.cpp, frmmain_edit.cpp ...) takes it over and it is removed here.
#include "frmmain.h"

namespace rs {

void TFrmMain::PaintPointClick() {}
void TFrmMain::PaintLineClick() {}
void TFrmMain::PaintRectangleClick() {}
void TFrmMain::PaintEllipseClick() {}
void TFrmMain::Erase1Click() {}
void TFrmMain::Fill1Click() {}
void TFrmMain::PickColor1Click() {}
void TFrmMain::PickTransparent1Click() {}
void TFrmMain::RectangleButtonClick() {}
void TFrmMain::CircleButtonClick() {}
void TFrmMain::PointsButtonClick() {}
void TFrmMain::CreateBrush() {}
void TFrmMain::Undo1Click() {}
void TFrmMain::Redo1Click() {}
void TFrmMain::Cut1Click() {}
void TFrmMain::Copy1Click() {}
void TFrmMain::Paste1Click() {}
void TFrmMain::Crop1Click() {}
void TFrmMain::Resize1Click() {}
void TFrmMain::Resample1Click() {}
void TFrmMain::Rotate1Click() {}
void TFrmMain::Flip1Click() {}
void TFrmMain::SelectNone1Click() {}
void TFrmMain::SelectRectangle1Click() {}
void TFrmMain::SelectEllipse1Click() {}
void TFrmMain::SelectZoom1Click() {}
void TFrmMain::ToolButton2Click() {}
void TFrmMain::SelectLasso1Click() {}
void TFrmMain::SelectPolygon1Click() {}
void TFrmMain::SelectMagicWand1Click() {}
void TFrmMain::SaveSelection1Click() {}
void TFrmMain::RestoreSelection1Click() {}
void TFrmMain::ConvertTo32Bit1Click() {}
void TFrmMain::ConvertTo24Bit1Click() {}
void TFrmMain::ConvertTo8Bit1Click() {}
void TFrmMain::ConvertTo4Bit1Click() {}

} // namespace rs
