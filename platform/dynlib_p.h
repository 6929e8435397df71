#pragma once
// Private to the platform layer: binding a system library's entry points at first use
// (dlopen by soname through the system's search path, or by absolute path for a module of
// our own, never a relative path). A program that never calls the library does not load it,
// nor what it needs, at start-up. The binder is the public one of systemlib.h, which the
// layers above use for the C libraries they call on some paths only.
#include "systemlib.h"

namespace rs {

using TDynamicBinder = TSystemLibraryBinder;

} // namespace rs
