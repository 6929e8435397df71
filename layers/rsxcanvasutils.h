#pragma once
// Canvas utilities of the layers: an umbrella over the area headers.
#include "rsxcanvasutils_pickers.h"
#include "rsxcanvasutils_shapes.h"
