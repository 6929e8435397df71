#pragma once
// Explicit initialisation of the formats library: binds its readers and writers to the
// records of their formats. The records exist while the components are started (the
// bitmap unit's start fills them), so a program calls RegisterFormatsUnits after
// StartStaticUnits and UnregisterFormatsUnits before StopStaticUnits.
namespace rs {

void RegisterFormatsUnits();
void UnregisterFormatsUnits();

} // namespace rs
