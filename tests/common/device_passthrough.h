#pragma once
// Portable devices that pass every call on to another backend (mostly the mounted volumes of a
// temporary folder): a test derives from them and overrides only the calls it scripts (a
// failed read, offered thumbnails, another original file name, a refused write access).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "portabledevices.h"

namespace rs::test {

// A connection that answers every call, Capture and WaitEvent too, from the inner one.
class TPassThroughConnection : public IPortableDeviceConnection {
  public:
    explicit TPassThroughConnection(std::unique_ptr<IPortableDeviceConnection> Inner)
        : m_inner(std::move(Inner)) {}
    bool GetDeviceInfo(TPortableDeviceInfo& Info) override { return m_inner->GetDeviceInfo(Info); }
    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        return m_inner->EnumObjects(ParentID, Children);
    }
    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        return m_inner->GetObjectInfo(ID, Info);
    }
    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        return m_inner->ReadObject(ID, Thumbnail, Sink);
    }
    int32_t CreateObject(const std::string& ParentID, const std::string& Name, uint64_t Size,
                         std::unique_ptr<IPortableObjectWriter>& Writer) override {
        return m_inner->CreateObject(ParentID, Name, Size, Writer);
    }
    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        return m_inner->DeleteObjects(IDs, Recursive, Results);
    }
    bool GetCapabilities(TPortableDeviceCapabilities& Capabilities) override {
        return m_inner->GetCapabilities(Capabilities);
    }
    int32_t Cancel() override { return m_inner->Cancel(); }
    int32_t Capture(std::string& NewID, std::string& Message) override {
        return m_inner->Capture(NewID, Message);
    }
    int32_t WaitEvent(int32_t TimeoutMs, int32_t& Kind, std::string& NewID) override {
        return m_inner->WaitEvent(TimeoutMs, Kind, NewID);
    }

  private:
    std::unique_ptr<IPortableDeviceConnection> m_inner;
};

// A backend over the inner one whose opened connections are TConnection(inner connection,
// State): the test's connection, derived from TPassThroughConnection, sharing the test's
// State. A connection the inner backend could not open is not made (the result passed on).
template <class TConnection, class TState> class TPassThroughBackend : public IPortableDeviceBackend {
  public:
    TPassThroughBackend(std::shared_ptr<IPortableDeviceBackend> Inner, TState& State)
        : m_state(State), m_inner(std::move(Inner)) {}
    int32_t ListDevices(std::vector<std::string>& DeviceIDs) override {
        return m_inner->ListDevices(DeviceIDs);
    }
    int32_t Open(const std::string& DeviceID, bool ReadOnly,
                 std::unique_ptr<IPortableDeviceConnection>& Connection) override {
        std::unique_ptr<IPortableDeviceConnection> inner;
        const int32_t r = m_inner->Open(DeviceID, ReadOnly, inner);
        if (r == 0)
            Connection = std::make_unique<TConnection>(std::move(inner), m_state);
        return r;
    }

  protected:
    TState& State() { return m_state; }

  private:
    TState& m_state;
    std::shared_ptr<IPortableDeviceBackend> m_inner;
};

} // namespace rs::test
