#pragma once
// Internals of the codec plug-in unit shared with its tests and fuzz harness.
#include <cstdint>
#include <string>

#include "rsxplugins.h"

namespace rs::pluginsdetail {

// Registers the formats of a "library" whose entry points live in this process (no shared
// object is opened, no folder or version rule applies): the same registration as
// AddCodecPlugin otherwise, the record's DLLFileName being Name. For tests and fuzzing.
int32_t AddCodecPluginEntryPoints(const TRSXEntryPoints& EntryPoints, const std::string& Name);

// The most plug-in reads that may be nested on one thread (a library that hands back an
// encoded file of its own format would otherwise recurse without end).
constexpr int32_t kMaxNestedReads = 4;

} // namespace rs::pluginsdetail
