#pragma once
// The layer classes of the image view: the base TRSLayer, the kinds, and the interface the
// owning view implements (IRSLayerOwner).
#include "rslayerowner.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
