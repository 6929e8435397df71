#pragma once
// The process-wide settings object: defaults for new objects, limits and thresholds,
// facts about the system read once, hooks that other units install.
#include <cstdint>
#include <string>

#include "rsdefs.h"

namespace rs {

// A plain-field property: field fName, getter Name(), setter SetName(v).
#define RS_PROPERTY(Type, Name, ...)                                                      \
private:                                                                                  \
    Type f##Name{__VA_ARGS__};                                                            \
                                                                                          \
public:                                                                                   \
    Type Name() const { return f##Name; }                                                 \
    void Set##Name(Type v) { f##Name = v; }

// The same for values that are costly to copy (strings, arrays): read by reference.
#define RS_PROPERTY_REF(Type, Name, ...)                                                  \
private:                                                                                  \
    Type f##Name{__VA_ARGS__};                                                            \
                                                                                          \
public:                                                                                   \
    const Type& Name() const { return f##Name; }                                          \
    void Set##Name(const Type& v) { f##Name = v; }

class TRSRastrumGlobalSettings : public TObject {
public:
    TRSRastrumGlobalSettings();
    ~TRSRastrumGlobalSettings() override;
    TRSRastrumGlobalSettings(const TRSRastrumGlobalSettings&) = delete;
    TRSRastrumGlobalSettings& operator=(const TRSRastrumGlobalSettings&) = delete;

    // Cache of the physical core count; -1 until first asked.
    RS_PROPERTY(int32_t, DefaultCoresCount, -1)

    // Storage of new bitmaps: -1 lets each bitmap derive its memory limit from the
    // physical memory.
    RS_PROPERTY(int64_t, DefMinFileSize, -1)
    RS_PROPERTY(bool, AutoLocateOnDisk, true)
    RS_PROPERTY(bool, AutoFragmentBitmap, true)
    // Folder of temporary files; empty means the system's temporary folder.
    RS_PROPERTY_REF(std::string, DefTempPath)

    // Threads of image processing. The setter stores values below 1 as 1.
    int32_t ImageProcMaxThreads() const { return fImageProcMaxThreads; }
    void SetImageProcMaxThreads(int32_t v) { fImageProcMaxThreads = v < 1 ? 1 : v; }
    // Pixels below which processing runs on one thread.
    RS_PROPERTY(int64_t, ImageProcThreadsMinSize, 65536)

private:
    int32_t fImageProcMaxThreads = 4;
};

// The settings object, created on the first call; the same object until freed.
TRSRastrumGlobalSettings* GetGlobalSettings();
// Frees the settings object; the next GetGlobalSettings creates a new one with defaults.
void FreeGlobalSettings();

} // namespace rs
