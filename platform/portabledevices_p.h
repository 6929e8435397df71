#pragma once
// What the portable-device backends share (portabledevices.cpp, portabledevices_camera.cpp,
// portabledevices_phone.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "portabledevices.h"
#include "rsdevice_module_p.h"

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
// Writes the whole of Data to Fd: 0 or the negative errno value.
int32_t WriteWhole(int Fd, const uint8_t* Data, size_t Size);

// The device module's table (opened at the first call), or nullptr without the module.
const RsDeviceModuleTable* DeviceModuleTable();
// The entries of a NUL-separated list the module handed out, which is freed.
std::vector<std::string> TakeModuleList(const RsDeviceModuleTable* T, char* List, size_t Length);
// The module's data callback over a block sink (Context points to the
// std::function<bool(const uint8_t*, size_t)>): nonzero when the sink stops the transfer.
int32_t CallBlockSink(void* Context, const uint8_t* Data, size_t Size);

// A backend over the device module (the camera and the phone backends): the table it was given
// (a test's; a fixed null is no module) or the module's own, and one Open for the IDs that start
// with its scheme, which hands the rest of the ID to OpenPlace.
class TModuleBackend : public IPortableDeviceBackend {
  public:
    TModuleBackend(std::string Scheme, const RsDeviceModuleTable* Table, bool Fixed)
        : m_scheme(std::move(Scheme)), m_table(Table), m_fixed(Fixed) {}

    int32_t Open(const std::string& DeviceID, bool ReadOnly,
                 std::unique_ptr<IPortableDeviceConnection>& Connection) final;

  protected:
    const std::string& Scheme() const { return m_scheme; }
    // The module's table, or nullptr without the module.
    const RsDeviceModuleTable* Table() const { return m_fixed ? m_table : DeviceModuleTable(); }
    // Opens the device Place (the ID after the scheme) names through T: 0 with Connection set,
    // -ENODEV when Place names no device of this kind, else the module's error.
    virtual int32_t OpenPlace(const RsDeviceModuleTable& T, const std::string& Place,
                              std::unique_ptr<IPortableDeviceConnection>& Connection) = 0;

  private:
    std::string m_scheme;
    const RsDeviceModuleTable* m_table;
    bool m_fixed;
};

} // namespace rs::portabledevice_detail
