#pragma once
// Drawing-exchange (DXF) import: the lines, circles and arcs of the ENTITIES section of an
// ASCII drawing become line, ellipse and arc objects, scaled so that the drawing's extent
// ($EXTMIN, $EXTMAX of the HEADER; (0, 0)-(1000, 1000) without them) fits a W x H image with
// its aspect kept and its y axis turned upwards.
//
// The text is read as pairs of lines (a group code, a value), carriage returns dropped.
// Numbers are read with '.' as the decimal separator whatever the process's locale, and no
// process-wide state is touched. An entity or a header variable that lacks one of its codes
// stops at the next group code 0 (9 in the header) and takes 0 for what it lacks, so it
// never swallows the entities after it. An extent without width or height keeps the default
// one.
#include "classes.h"
#include "rsvectobjects.h"

#include <cstdint>

namespace rs {

// Reads the drawing at the stream's position to its end and adds its objects to Store
// (copies of Prototype with the kind and corners of each entity; no undo entry, no object
// event). False when a value that must be a number is none (or is not finite); the objects
// added before it stay.
bool ImportDXFObjects(TRSVObjectStore& Store, const TRSVObject& Prototype, TStream& Stream, int32_t W,
                      int32_t H);

// The prototype every imported object copies: the template with no arrows, arrow size 10 x 20,
// pen width 1, label at the end in a rectangle.
TRSVObject DXFPrototype(const TRSVObject& Template);

} // namespace rs
