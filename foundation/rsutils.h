#pragma once
// The utilities unit: small services every subsystem calls. Its routines are grouped in
// the headers below by area; include this one.
#include "rsdefs.h"
#include "rsutils_cursor.h"     // cursors from resources, turned by an angle
#include "rsutils_enc.h"        // encoding, clipboard and system routines
#include "rsutils_fit.h"        // fit, aspect and zoom
#include "rsutils_gui.h"        // keyboard, dialog font, DPI, window placement, printer
#include "rsutils_mem.h"        // large and global memory blocks
#include "rsutils_resextract.h" // resources of Windows executables and libraries
#include "rsutils_sys.h"        // system, display and unit utilities
#include "rsutils_text.h"       // text, number and path routines
