#pragma once
// What the portable-device backends share (portabledevices.cpp, portabledevices_camera.cpp).
#include <string>
#include <vector>

#include "portabledevices.h"

namespace rs::portabledevice_detail {

// A name an object may have: not empty, ".", "..", no "/" and no control character.
bool SafeObjectName(const std::string& Name);
// The two levels above a device's one storage: the empty parent holds "DEVICE", which holds
// the storage "/". True (Children filled) when ParentID is one of them.
bool DeviceLevelChildren(const std::string& ParentID, std::vector<std::string>& Children);
// The capabilities of a device that is one storage: the storage category with its object "/"
// and the content types, and the commands.
TPortableDeviceCapabilities StorageCapabilities(std::vector<std::string> ContentTypes,
                                                std::vector<std::string> Commands);

} // namespace rs::portabledevice_detail
