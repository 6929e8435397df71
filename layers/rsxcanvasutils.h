#pragma once
// Canvas utilities of the layers: an umbrella over the area headers.
#include "rsxcanvasutils_shapes.h"
