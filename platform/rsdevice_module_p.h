#pragma once
// The device module (rsdevice_module.cpp, built as the shared object kDeviceModuleFile):
// libgphoto2 and its port drivers are mapped only by a program that asks its first camera
// question. portabledevices_camera.cpp opens it. The table has a plain C form: cameras are
// opaque handles, lists come back as NUL-separated text the caller frees with Free, file data
// passes through a callback with a context, and failures are negative errno values.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct RsDevCamera RsDevCamera;

// Receives a file's data in blocks; nonzero stops the transfer (-ECANCELED).
typedef int32_t (*TRsDevSink)(void* Context, const uint8_t* Data, size_t Size);

typedef struct RsDeviceModuleTable {
    uint32_t Size; // sizeof (RsDeviceModuleTable): a module of another build is refused
    // The cameras attached now, as "model\tport" entries.
    int32_t (*CameraAutodetect)(char** List, size_t* Length);
    // Opens the camera of Model on Port ("usb:002,004", "disk:/folder").
    int32_t (*CameraOpen)(const char* Model, const char* Port, RsDevCamera** Camera);
    void (*CameraClose)(RsDevCamera* Camera);
    // The names of the folders or the files of Folder ("/", "/DCIM").
    int32_t (*CameraListFolders)(RsDevCamera* Camera, const char* Folder, char** List, size_t* Length);
    int32_t (*CameraListFiles)(RsDevCamera* Camera, const char* Folder, char** List, size_t* Length);
    // Size (bytes) and modification time (Unix seconds) of a file; 0 where unknown.
    int32_t (*CameraFileInfo)(RsDevCamera* Camera, const char* Folder, const char* Name, uint64_t* Size,
                              int64_t* MTime);
    // The file's data, or its preview when Preview is nonzero (-ENOENT without one).
    int32_t (*CameraGetFile)(RsDevCamera* Camera, const char* Folder, const char* Name, int32_t Preview,
                             TRsDevSink Sink, void* Context);
    int32_t (*CameraPutFile)(RsDevCamera* Camera, const char* Folder, const char* Name, const uint8_t* Data,
                             size_t Size);
    int32_t (*CameraDeleteFile)(RsDevCamera* Camera, const char* Folder, const char* Name);
    int32_t (*CameraRemoveFolder)(RsDevCamera* Camera, const char* Folder, const char* Name);
    void (*Free)(void* Memory);
} RsDeviceModuleTable;

// The module's one entry.
const void* RsDeviceModule(void);

} // extern "C"

namespace rs {
inline constexpr const char* kDeviceModuleFile = "rsdevice.so";
} // namespace rs
