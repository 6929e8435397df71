#pragma once
// The program's resources: named blocks of bytes compiled into the library (cursors and
// other data the components need at run time), found by name or number and type, as a
// program finds the resources of its own module.
//
// - A resource is known by its type and its name, each either a number (1 .. 65535) or a
//   text; texts compare without regard to ASCII case, and a text "#123" names the number
//   123. Types given by number use the system's identifiers (RT_CURSOR ...).
// - The built-in resources are a constant table in the library; RegisterResource adds
//   others (or replaces one of the same type and name, built-in ones included) for the
//   rest of the process or until UnregisterResource. Registered bytes are copied.
// - A found resource is opened as a read-only memory stream that keeps the bytes alive
//   while it exists, so unregistering a resource that is open is safe. Releasing the
//   resource is destroying the stream; ResourceUseCount tells how many are open.
// - All functions may be called from any thread (one lock guards the registry).
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "classes.h"

namespace rs {

// A resource type or name: a number (1 .. 65535) or a text.
class TRSResourceName {
  public:
    // By number. Numbers outside 1 .. 65535 name nothing (no resource can have them).
    TRSResourceName(int32_t Id) : fId(Id) {} // NOLINT: implicit like the system's identifiers
    // By text; "#" followed by decimal digits names that number.
    TRSResourceName(std::string Name);                                                    // NOLINT
    TRSResourceName(const char* Name) : TRSResourceName(std::string(Name ? Name : "")) {} // NOLINT

    bool IsInt() const { return fName.empty(); }
    int32_t Id() const { return fId; }
    const std::string& Name() const { return fName; }
    // Numbers by value, texts without regard to ASCII case; a number never equals a text.
    bool SameAs(const TRSResourceName& Other) const;
    // "#13" for a number, else the text (for messages and logs).
    std::string ToString() const;

  private:
    int32_t fId = 0;
    std::string fName;
};

// The class library's error for a resource that does not exist: "Resource <name> not found"
// (the name as TRSResourceName::ToString gives it).
class EResNotFound : public Exception {
    using Exception::Exception;
};

// Resource types (the system's identifiers).
constexpr int32_t RT_CURSOR = 1;
constexpr int32_t RT_BITMAP = 2;
constexpr int32_t RT_ICON = 3;
constexpr int32_t RT_RCDATA = 10;
constexpr int32_t RT_GROUP_CURSOR = 12;
constexpr int32_t RT_GROUP_ICON = 14;

// Resource numbers of the built-in resources.
// The rotate tool's cursor: 32 x 32, 1 bit, a turning arrow around the hot spot (15, 15).
constexpr int32_t RS_RES_CURSOR_ROTATE = 13;
// The crop tool's sizing cursor: 32 x 32, 1 bit, an upright double arrow through the hot spot
// (15, 15); the tool turns it to the grip's direction.
constexpr int32_t RS_RES_CURSOR_SIZE = 14;
// The program's icon, under the number the window system gives its application icon: a
// 64 x 64 PNG (RT_RCDATA). The vector editor's new-object template takes it as its picture.
constexpr int32_t RS_RES_ICON_APPLICATION = 32513;

// A resource opened for reading: a memory stream over its bytes (writes move nothing).
class TRSResourceStream : public TCustomMemoryStream {
  public:
    ~TRSResourceStream() override;
    TRSResourceStream(const TRSResourceStream&) = delete;
    TRSResourceStream& operator=(const TRSResourceStream&) = delete;

    int64_t Write(const void* Buffer, int64_t Count) override;
    std::span<const uint8_t> Bytes() const {
        return {static_cast<const uint8_t*>(Memory()), static_cast<size_t>(DataSize())};
    }

    struct TEntry; // registry entry (private)

  private:
    friend std::unique_ptr<TRSResourceStream> OpenResource(const TRSResourceName&, const TRSResourceName&);
    explicit TRSResourceStream(std::shared_ptr<TEntry> Entry);
    std::shared_ptr<TEntry> fEntry;
};

// Adds a resource (a copy of Data), replacing one of the same type and name. Empty data
// is allowed (an empty resource is found, and reads as empty). ERSException "Invalid
// resource identifier" for a number outside 1 .. 65535 or an empty text as name or type.
void RegisterResource(const TRSResourceName& Name, const TRSResourceName& Type,
                      std::span<const uint8_t> Data);
// Removes a registered resource (the built-in one of the same type and name, if any, is
// found again); false when none was registered. Open streams keep their bytes.
bool UnregisterResource(const TRSResourceName& Name, const TRSResourceName& Type);
// True when a resource of that type and name exists.
bool ResourceExists(const TRSResourceName& Name, const TRSResourceName& Type);
// The resource opened for reading at position 0; nullptr when there is none.
std::unique_ptr<TRSResourceStream> OpenResource(const TRSResourceName& Name, const TRSResourceName& Type);
// How many streams on the resource now found by that type and name are open (0 when
// there is no such resource).
int32_t ResourceUseCount(const TRSResourceName& Name, const TRSResourceName& Type);

} // namespace rs
