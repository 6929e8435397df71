#pragma once
// The device module (rsdevice_module.cpp, rsdevice_module_sane.cpp and rsdevice_module_mtp.cpp,
// built as the shared object kDeviceModuleFile): libgphoto2 and its port drivers, the scanner
// library with its backends, and libmtp are mapped only by a program that asks its first
// camera, scanner or phone question. portabledevices_camera.cpp, portabledevices_phone.cpp and
// scanners.cpp open it. The table has a plain C form: cameras are
// opaque handles, lists come back as NUL-separated text the caller frees with Free, file data
// passes through a callback with a context, and failures are negative errno values.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct RsDevCamera RsDevCamera;
typedef struct RsDevScanner RsDevScanner;
typedef struct RsDevPhone RsDevPhone;

// A scanner option as the scanner library describes it. Numbers are given as doubles
// (fixed-point values already divided out); Kind: 0 Bool, 1 Int, 2 Fixed, 3 String, 4 Button,
// 5 Group; Constraint: 0 none, 1 range (Min, Max, Quant), 2 list of numbers, 3 list of texts.
typedef struct RsDevScanOption {
    int32_t Kind;
    int32_t Unit;  // 0 none, 1 pixel, 2 bit, 3 mm, 4 dpi, 5 percent, 6 microseconds
    int32_t Count; // values of the option (1 for a scalar; the byte size for a text)
    int32_t Active;
    int32_t Settable;
    int32_t Constraint;
    double Min, Max, Quant;
} RsDevScanOption;

// The frame the next reads deliver. Format: 0 grey, 1 RGB, 2 red, 3 green, 4 blue. Lines is -1
// when the height is not known before the end of the frame.
typedef struct RsDevScanParameters {
    int32_t Format;
    int32_t LastFrame;
    int32_t BytesPerLine;
    int32_t PixelsPerLine;
    int32_t Lines;
    int32_t Depth;
} RsDevScanParameters;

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

    // Scanners. These entries answer the scanner library's status numbers (0 good, 1
    // unsupported, 2 cancelled, 3 busy, 4 invalid, 5 end of frame, 6 jammed, 7 no documents, 8
    // cover open, 9 I/O error, 10 no memory, 11 access denied), or a negative errno value for a
    // failure of the module itself. The library is started at the first scanner question with
    // the configuration folder the environment names, and kept for the life of the process.
    // The scanners found, as "name\tvendor\tmodel\ttype" entries; LocalOnly leaves network
    // scanners out.
    int32_t (*ScannerList)(int32_t LocalOnly, char** List, size_t* Length);
    int32_t (*ScannerOpen)(const char* Name, RsDevScanner** Scanner);
    void (*ScannerClose)(RsDevScanner* Scanner);
    // The number of options (option 0, the count itself, included).
    int32_t (*ScannerOptionCount)(RsDevScanner* Scanner, int32_t* Count);
    // Option Index: its description, and as NUL-separated text its name, its title and the
    // items of a list constraint (numbers in decimal).
    int32_t (*ScannerDescribe)(RsDevScanner* Scanner, int32_t Index, RsDevScanOption* Option, char** Text,
                               size_t* Length);
    // The option's first value as a number, or its text (Text freed with Free; empty for numbers).
    int32_t (*ScannerGetValue)(RsDevScanner* Scanner, int32_t Index, double* Number, char** Text);
    // Sets the option from Number (Text null) or Text; Info receives the library's flags (1 the
    // value was rounded, 2 other options changed, 4 the frame parameters changed).
    int32_t (*ScannerSetValue)(RsDevScanner* Scanner, int32_t Index, double Number, const char* Text,
                               int32_t* Info);
    int32_t (*ScannerStart)(RsDevScanner* Scanner);
    int32_t (*ScannerParameters)(RsDevScanner* Scanner, RsDevScanParameters* Parameters);
    // Up to Max bytes of the frame into Data; 5 (end of frame) once the frame is done.
    int32_t (*ScannerRead)(RsDevScanner* Scanner, uint8_t* Data, int32_t Max, int32_t* Read);
    void (*ScannerCancel)(RsDevScanner* Scanner);
    // The camera takes a picture: Path gets "folder\tname" of the new file on the camera and
    // Message the library's text of a failure (both malloc'd, or null).
    int32_t (*CameraCapture)(RsDevCamera* Camera, char** Path, char** Message);
    // Waits up to TimeoutMs for the camera to tell of a change: Kind 0 none (the time ran out),
    // 1 a file or folder added (Path "folder\tname", malloc'd), 2 something else changed.
    int32_t (*CameraWaitEvent)(RsDevCamera* Camera, int32_t TimeoutMs, int32_t* Kind, char** Path);

    // Phones and media players over MTP. Object and storage numbers are the device's own;
    // Parent 0xFFFFFFFF names a storage's top folder. Objects come as
    // "id\tparent\tstorage\tfolder\tsize\tmtime\tname" entries (folder 1 or 0, mtime in Unix
    // seconds, the name last).
    // The phones attached now, as "bus,device\tvendor\tproduct" entries (none attached: empty).
    int32_t (*PhoneList)(char** List, size_t* Length);
    // -ENODEV when no phone is at that place, -EACCES when it cannot be opened (held by
    // another program or locked).
    int32_t (*PhoneOpen)(uint32_t BusLocation, uint32_t DevNum, RsDevPhone** Phone);
    void (*PhoneClose)(RsDevPhone* Phone);
    // "friendly name\0model\0manufacturer\0serial number\0".
    int32_t (*PhoneDescribe)(RsDevPhone* Phone, char** Text, size_t* Length);
    // The storages as "id\tdescription" entries.
    int32_t (*PhoneStorages)(RsDevPhone* Phone, char** List, size_t* Length);
    int32_t (*PhoneListObjects)(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, char** List,
                                size_t* Length);
    int32_t (*PhoneObjectInfo)(RsDevPhone* Phone, uint32_t Id, char** Text, size_t* Length);
    // The object's data, or its thumbnail when Thumbnail is nonzero (-ENOENT without one), in
    // blocks of at most 1,024 bytes.
    int32_t (*PhoneGetFile)(RsDevPhone* Phone, uint32_t Id, int32_t Thumbnail, TRsDevSink Sink,
                            void* Context);
    // A new file Name in Parent of Storage from the whole of the file open on Fd; Id receives
    // the new object's number.
    int32_t (*PhoneSendFile)(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, const char* Name,
                             int32_t Fd, uint32_t* Id);
    int32_t (*PhoneDelete)(RsDevPhone* Phone, uint32_t Id);

    // Forgets what the camera library knows of the camera's folders, so the next listing asks
    // the camera (after a capture or an event: what the library kept may be out of date).
    int32_t (*CameraRefresh)(RsDevCamera* Camera);
} RsDeviceModuleTable;

// The module's one entry.
const void* RsDeviceModule(void);

} // extern "C"

namespace rs {
inline constexpr const char* kDeviceModuleFile = "rsdevice.so";
} // namespace rs
