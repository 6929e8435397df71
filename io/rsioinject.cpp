// The installed metadata injectors.
#include "rsioinject.h"

#include <mutex>

namespace rs {

namespace {

// Each call copies the injector it needs out under the lock, so one may be replaced while
// another thread injects.
struct TInjectors {
    // Guards the four functions below; they are read and written through StoreInjector and
    // LoadInjector.
    std::mutex Lock;
    TRSJpegIPTCInjector JpegIPTC;
    TRSJpegEXIFInjector JpegEXIF;
    TRSTIFFEXIFInjector TIFFEXIF;
    TRSDICOMTagsInjector DICOMTags;
};

TInjectors& Injectors() {
    // Created on first use and not deleted, so the lock and the injectors outlive other static
    // objects that may still use them at exit.
    static auto* injectors = new TInjectors;
    return *injectors;
}

// The member pointer picks the field, and T ties its type to that of the injector.
template <typename T> void StoreInjector(T TInjectors::*Member, T Injector) {
    TInjectors& i = Injectors();
    std::lock_guard<std::mutex> guard(i.Lock);
    i.*Member = std::move(Injector);
}

template <typename T> T LoadInjector(T TInjectors::*Member) {
    TInjectors& i = Injectors();
    std::lock_guard<std::mutex> guard(i.Lock);
    // The copy is made before the guard releases the lock; the caller then runs it unlocked.
    return i.*Member;
}

} // namespace

// An empty function removes the injector.
void SetJpegIPTCInjector(TRSJpegIPTCInjector Injector) {
    StoreInjector(&TInjectors::JpegIPTC, std::move(Injector));
}
void SetJpegEXIFInjector(TRSJpegEXIFInjector Injector) {
    StoreInjector(&TInjectors::JpegEXIF, std::move(Injector));
}
void SetTIFFEXIFInjector(TRSTIFFEXIFInjector Injector) {
    StoreInjector(&TInjectors::TIFFEXIF, std::move(Injector));
}
void SetDICOMTagsInjector(TRSDICOMTagsInjector Injector) {
    StoreInjector(&TInjectors::DICOMTags, std::move(Injector));
}
// Test the result before calling it: an empty std::function throws std::bad_function_call.
TRSJpegIPTCInjector JpegIPTCInjector() {
    return LoadInjector(&TInjectors::JpegIPTC);
}
TRSJpegEXIFInjector JpegEXIFInjector() {
    return LoadInjector(&TInjectors::JpegEXIF);
}
TRSTIFFEXIFInjector TIFFEXIFInjector() {
    return LoadInjector(&TInjectors::TIFFEXIF);
}
TRSDICOMTagsInjector DICOMTagsInjector() {
    return LoadInjector(&TInjectors::DICOMTags);
}

} // namespace rs
