// The device module: cameras and their storage through libgphoto2 (PTP cameras over USB, the
// directory camera on "disk:" ports); its scanner entries live in rsdevice_module_sane.cpp and
// its phone entries in rsdevice_module_mtp.cpp. Every entry
// catches what its code throws; failures are negative errno values.
#include <dirent.h>
#include <dlfcn.h>
#include <gphoto2/gphoto2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "rsdevice_module_mtp_p.h"
#include "rsdevice_module_p.h"
#include "rsdevice_module_sane_p.h"

// Serves camera requests through a constant table of function pointers that RsDeviceModule hands
// out. Autodetect yields model and port pairs, Open turns one pair into an RsDevCamera, and the
// per-camera entries work on that handle until Close frees it. Lists and paths go out as malloc'd
// text, which the caller gives back through the table's free entry, while file contents go out
// through the caller's sink. The driver tables are shared by the whole process, filled under a
// lock by the first successful load and only read after that. Library error texts reach a camera
// through a callback and are used by Capture.
struct RsDevCamera {
    Camera* Cam = nullptr;
    GPContext* Context = nullptr;
    std::string LastError; // the library's last error text on this camera's context
};

namespace {

// Zero and positive library results both become 0, so callers can pass a result through without
// testing it first. A negative code with no case of its own becomes -EIO.
int32_t ErrnoOf(int Gp) {
    switch (Gp) {
    case GP_OK:
        return 0;
    case GP_ERROR_FILE_NOT_FOUND:
    case GP_ERROR_DIRECTORY_NOT_FOUND:
    case GP_ERROR_MODEL_NOT_FOUND:
        return -ENOENT;
    case GP_ERROR_FILE_EXISTS:
    case GP_ERROR_DIRECTORY_EXISTS:
        return -EEXIST;
    case GP_ERROR_NOT_SUPPORTED:
        return -ENOTSUP;
    case GP_ERROR_NO_MEMORY:
        return -ENOMEM;
    case GP_ERROR_CAMERA_BUSY:
        return -EBUSY;
    case GP_ERROR_CANCEL:
        return -ECANCELED;
    default:
        return Gp < 0 ? -EIO : 0;
    }
}

// A list's names (or "name\tvalue" entries) as NUL-separated text in malloc'd memory.
int32_t ListOut(CameraList* L, bool Values, char** Out, size_t* Length) {
    std::string s;
    // A negative count, the library's way to report an error, skips the loop and gives an empty
    // list.
    const int n = gp_list_count(L);
    for (int i = 0; i < n; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (gp_list_get_name(L, i, &name) < GP_OK || !name)
            continue;
        s += name;
        // With Values, an entry "A" whose value is "usb:" adds "A", a tab, "usb:" and a NUL, 7
        // bytes in all. An entry without a value has no tab.
        if (Values && gp_list_get_value(L, i, &value) >= GP_OK && value)
            s += std::string("\t") + value;
        s += '\0';
    }
    *Out = static_cast<char*>(std::malloc(s.size() + 1));
    // The extra byte makes the block at least one byte long, so an empty list still gives a block
    // with Length 0, and null here means no memory.
    if (!*Out)
        return -ENOMEM;
    // The text has NULs between its entries, so it is copied by size; a string copy would stop
    // after the first name.
    std::memcpy(*Out, s.data(), s.size());
    (*Out)[s.size()] = '\0';
    *Length = s.size();
    return 0;
}

// The driver tables, read once: reading them loads every camera driver, which took a good
// part of a second at each open. They are kept for the life of the process.
std::mutex g_lock;
// This pointer and g_ports are set together once both tables have loaded. A failed load leaves
// them null, and the next Autodetect or Open tries again.
CameraAbilitiesList* g_abilities = nullptr;
GPPortInfoList* g_ports = nullptr;

// The camera and port drivers stay mapped once loaded: some keep state they never free, and
// a driver unloaded after that would leave it with no name to account for it by.
void KeepDriversResident(const char* Folder) {
    // A folder that cannot be opened is skipped without an error; LoadDriverTables then goes on to
    // the library's own loading.
    DIR* d = opendir(Folder);
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The size test keeps size() - 3 from wrapping on short names and leaves out a bare ".so".
        // "ab.so" passes, "ab.so.1" does not. The dlopen handle is not kept, because RTLD_NODELETE
        // alone holds the driver in memory.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            dlopen((std::string(Folder) + "/" + name).c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
    closedir(d);
}

int LoadDriverTables(GPContext* Context) {
    // The lock is held for the whole load, so a second caller waits and then finds the tables
    // ready. Autodetect and Open read the tables without the lock, which works because they call
    // this first and the pointers do not change once set.
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_abilities && g_ports)
        return GP_OK;
    const char* camlibs = std::getenv("CAMLIBS");
    const char* iolibs = std::getenv("IOLIBS");
    // An environment variable that is set but empty counts as unset. This pass comes before the
    // library loads its lists, so the drivers are already marked to stay when the library closes
    // them.
    KeepDriversResident(camlibs && *camlibs ? camlibs : RS_GPHOTO2_CAMLIBS);
    KeepDriversResident(iolibs && *iolibs ? iolibs : RS_GPHOTO2_IOLIBS);
    CameraAbilitiesList* al = nullptr;
    GPPortInfoList* il = nullptr;
    // Each step runs only if the one before it succeeded, so r holds the first failure.
    int r = gp_abilities_list_new(&al);
    if (r >= GP_OK)
        r = gp_abilities_list_load(al, Context);
    if (r >= GP_OK)
        r = gp_port_info_list_new(&il);
    if (r >= GP_OK)
        r = gp_port_info_list_load(il);
    // Either list may exist by now, depending on which step failed, so each is tested before it is
    // freed.
    if (r < GP_OK) {
        if (il)
            gp_port_info_list_free(il);
        if (al)
            gp_abilities_list_free(al);
        return r;
    }
    g_abilities = al;
    g_ports = il;
    return GP_OK;
}

// The callers sit behind plain function pointers, so an exception is turned into a result here.
// Outputs written before the throw keep their values, so those that Capture and WaitEvent null
// before entering are still null unless Body had set them.
template <typename F> int32_t Guard(F Body) {
    try {
        return Body();
    } catch (...) {
        return -EIO;
    }
}

int32_t Autodetect(char** List, size_t* Length) {
    return Guard([&] {
        GPContext* ctx = gp_context_new();
        CameraList* l = nullptr;
        gp_list_new(&l);
        // Over the driver tables loaded once (their drivers kept resident), not a fresh load
        // of every driver on each question as the library's own autodetection does.
        int r = LoadDriverTables(ctx);
        if (r >= GP_OK)
            r = gp_abilities_list_detect(g_abilities, g_ports, l, ctx);
        // On success each entry is a model, a tab and its port, the two strings Open takes. On
        // failure List and Length are left untouched.
        const int32_t out = r < GP_OK ? ErrnoOf(r) : ListOut(l, true, List, Length);
        gp_list_free(l);
        gp_context_unref(ctx);
        return out;
    });
}

int32_t Open(const char* Model, const char* Port, RsDevCamera** Out) {
    return Guard([&]() -> int32_t {
        *Out = nullptr;
        auto* c = new RsDevCamera;
        c->Context = gp_context_new();
        // The context keeps c as the callback's data, so the object must stay at this address for
        // as long as the context lives.
        gp_context_set_error_func(
            c->Context,
            [](GPContext*, const char* Text, void* Data) {
                static_cast<RsDevCamera*>(Data)->LastError = Text ? Text : "";
            },
            c);
        gp_camera_new(&c->Cam);
        int r = LoadDriverTables(c->Context);
        // A failed table load is carried over into m, so it takes the same else branch as an
        // unknown model and leaves its code in r.
        const int m = r >= GP_OK ? gp_abilities_list_lookup_model(g_abilities, Model) : r;
        if (m >= GP_OK) {
            CameraAbilities a;
            r = gp_abilities_list_get_abilities(g_abilities, m, &a);
            if (r >= GP_OK)
                r = gp_camera_set_abilities(c->Cam, a);
        } else
            r = m;
        // The model's abilities are set before the port, and both before gp_camera_init, which
        // needs them to pick the driver and the connection.
        if (r >= GP_OK) {
            const int p = gp_port_info_list_lookup_path(g_ports, Port);
            GPPortInfo pi;
            r = p < GP_OK ? p : gp_port_info_list_get_info(g_ports, p, &pi);
            if (r >= GP_OK)
                r = gp_camera_set_port_info(c->Cam, pi);
        }
        if (r >= GP_OK)
            r = gp_camera_init(c->Cam, c->Context);
        // Nothing has reached the caller yet, so everything made here is released here. An unknown
        // model or port is reported as -ENODEV; ErrnoOf alone would give -ENOENT for the model and
        // -EIO for the port.
        if (r < GP_OK) {
            gp_camera_unref(c->Cam);
            gp_context_unref(c->Context);
            delete c;
            return r == GP_ERROR_MODEL_NOT_FOUND || r == GP_ERROR_UNKNOWN_PORT ? -ENODEV : ErrnoOf(r);
        }
        *Out = c;
        return 0;
    });
}

void Close(RsDevCamera* C) {
    if (!C)
        return;
    // The order matters: the exit call still needs the camera and its context, and the context's
    // error callback points at C, so C is deleted last.
    gp_camera_exit(C->Cam, C->Context);
    gp_camera_unref(C->Cam);
    gp_context_unref(C->Context);
    delete C;
}

// Does the work for ListFolders and ListFiles. The result holds bare names without the folder's
// path, each ended by a NUL.
int32_t ListNames(RsDevCamera* C, const char* Folder, bool Folders, char** List, size_t* Length) {
    return Guard([&] {
        CameraList* l = nullptr;
        gp_list_new(&l);
        const int r = Folders ? gp_camera_folder_list_folders(C->Cam, Folder, l, C->Context)
                              : gp_camera_folder_list_files(C->Cam, Folder, l, C->Context);
        const int32_t out = r < GP_OK ? ErrnoOf(r) : ListOut(l, false, List, Length);
        gp_list_free(l);
        return out;
    });
}

int32_t ListFolders(RsDevCamera* C, const char* Folder, char** List, size_t* Length) {
    return ListNames(C, Folder, true, List, Length);
}

int32_t ListFiles(RsDevCamera* C, const char* Folder, char** List, size_t* Length) {
    return ListNames(C, Folder, false, List, Length);
}

int32_t FileInfo(RsDevCamera* C, const char* Folder, const char* Name, uint64_t* Size, int64_t* MTime) {
    return Guard([&] {
        CameraFileInfo info;
        // The library marks in info.file.fields which values the camera gave. A size or time that
        // is not marked, or a failed call, comes out as 0, so 0 can also mean unknown.
        std::memset(&info, 0, sizeof info);
        const int r = gp_camera_file_get_info(C->Cam, Folder, Name, &info, C->Context);
        *Size = r >= GP_OK && (info.file.fields & GP_FILE_INFO_SIZE) ? info.file.size : 0;
        *MTime = r >= GP_OK && (info.file.fields & GP_FILE_INFO_MTIME) ? info.file.mtime : 0;
        return ErrnoOf(r);
    });
}

int32_t GetFile(RsDevCamera* C, const char* Folder, const char* Name, int32_t Preview, TRsDevSink Sink,
                void* Context) {
    return Guard([&]() -> int32_t {
        CameraFile* f = nullptr;
        gp_file_new(&f);
        // The library fetches the whole file into f before the first byte reaches Sink, so memory
        // use grows with the file's size.
        int r = gp_camera_file_get(C->Cam, Folder, Name, Preview ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL,
                                   f, C->Context);
        const char* data = nullptr;
        unsigned long size = 0;
        if (r >= GP_OK)
            r = gp_file_get_data_and_size(f, &data, &size);
        // A failed preview is reported as -ENOENT whatever the cause, so the caller sees it as
        // having no preview.
        int32_t out = r < GP_OK ? (Preview ? -ENOENT : ErrnoOf(r)) : 0;
        // A file of 2,500 bytes reaches Sink as 1,024, 1,024 and 452 bytes. An empty file never
        // calls Sink and still returns 0. A non-zero answer from Sink ends the loop with
        // -ECANCELED.
        for (unsigned long at = 0; out == 0 && at < size; at += 1024) {
            const size_t n = size - at < 1024 ? size - at : 1024;
            if (Sink(Context, reinterpret_cast<const uint8_t*>(data) + at, n) != 0)
                out = -ECANCELED;
        }
        // The data pointer belongs to f, so f is released only after the last piece has been
        // handed on.
        gp_file_unref(f);
        return out;
    });
}

int32_t PutFile(RsDevCamera* C, const char* Folder, const char* Name, const uint8_t* Data, size_t Size) {
    return Guard([&] {
        CameraFile* f = nullptr;
        gp_file_new(&f);
        // The bytes are gathered in a library file object first, and nothing is sent to the camera
        // if that fails.
        int r = gp_file_append(f, reinterpret_cast<const char*>(Data), Size);
        if (r >= GP_OK)
            r = gp_camera_folder_put_file(C->Cam, Folder, Name, GP_FILE_TYPE_NORMAL, f, C->Context);
        gp_file_unref(f);
        return ErrnoOf(r);
    });
}

int32_t DeleteFile(RsDevCamera* C, const char* Folder, const char* Name) {
    return Guard([&] { return ErrnoOf(gp_camera_file_delete(C->Cam, Folder, Name, C->Context)); });
}

int32_t RemoveFolder(RsDevCamera* C, const char* Folder, const char* Name) {
    return Guard([&] { return ErrnoOf(gp_camera_folder_remove_dir(C->Cam, Folder, Name, C->Context)); });
}

// A malloc'd copy of Text (null when it cannot be had).
char* CopyOut(const std::string& Text) {
    auto* out = static_cast<char*>(std::malloc(Text.size() + 1));
    if (out)
        std::memcpy(out, Text.c_str(), Text.size() + 1);
    return out;
}

// On success Path holds the folder, a tab and the file's name. Message is set only when the
// capture itself fails. Both are malloc'd and pass to the caller.
int32_t Capture(RsDevCamera* C, char** Path, char** Message) {
    *Path = nullptr;
    *Message = nullptr;
    return Guard([&]() -> int32_t {
        // Without this, a text left by an earlier call could be reported as the reason this
        // capture failed.
        C->LastError.clear();
        CameraFilePath p;
        std::memset(&p, 0, sizeof p);
        const int r = gp_camera_capture(C->Cam, GP_CAPTURE_IMAGE, &p, C->Context);
        if (r < GP_OK) {
            *Message = CopyOut(C->LastError.empty() ? std::string(gp_result_as_string(r)) : C->LastError);
            return ErrnoOf(r);
        }
        *Path = CopyOut(std::string(p.folder) + "\t" + p.name);
        return *Path ? 0 : -ENOMEM;
    });
}

// Kind is 1 for an added file or folder, with its path, 2 for a changed file or a finished
// capture, and 0 for a timeout, another event or a failure.
int32_t WaitEvent(RsDevCamera* C, int32_t TimeoutMs, int32_t* Kind, char** Path) {
    *Kind = 0;
    *Path = nullptr;
    return Guard([&]() -> int32_t {
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        // A negative timeout is raised to 0.
        const int r =
            gp_camera_wait_for_event(C->Cam, TimeoutMs < 0 ? 0 : TimeoutMs, &type, &data, C->Context);
        if (r >= GP_OK) {
            if (type == GP_EVENT_FILE_ADDED || type == GP_EVENT_FOLDER_ADDED) {
                // The data is a CameraFilePath only for these two event types, so the cast must
                // stay inside this branch.
                const auto* p = static_cast<const CameraFilePath*>(data);
                *Kind = 1;
                if (p)
                    *Path = CopyOut(std::string(p->folder) + "\t" + p->name);
            } else if (type == GP_EVENT_FILE_CHANGED || type == GP_EVENT_CAPTURE_COMPLETE) {
                *Kind = 2;
            }
        }
        // The library hands the event's data over to the caller (a path or a text).
        std::free(data);
        return ErrnoOf(r);
    });
}

int32_t Refresh(RsDevCamera* C) {
    return Guard([&]() -> int32_t {
        // The library lists a folder once and answers from what it kept; after a capture or an
        // event the camera may hold files it never listed (or no longer hold some it did).
        return C->Cam->fs ? ErrnoOf(gp_filesystem_reset(C->Cam->fs)) : 0;
    });
}

// The entries are matched by position, so their order and types must follow the declaration of
// RsDeviceModuleTable. The first value is the table's size in bytes.
const RsDeviceModuleTable kTable = {
    sizeof(RsDeviceModuleTable),
    Autodetect,
    Open,
    Close,
    ListFolders,
    ListFiles,
    FileInfo,
    GetFile,
    PutFile,
    DeleteFile,
    RemoveFolder,
    std::free,
    rsdevice_sane::List,
    rsdevice_sane::Open,
    rsdevice_sane::Close,
    rsdevice_sane::OptionCount,
    rsdevice_sane::Describe,
    rsdevice_sane::GetValue,
    rsdevice_sane::SetValue,
    rsdevice_sane::Start,
    rsdevice_sane::Parameters,
    rsdevice_sane::Read,
    rsdevice_sane::Cancel,
    Capture,
    WaitEvent,
    rsdevice_mtp::List,
    rsdevice_mtp::Open,
    rsdevice_mtp::Close,
    rsdevice_mtp::Describe,
    rsdevice_mtp::Storages,
    rsdevice_mtp::ListObjects,
    rsdevice_mtp::ObjectInfo,
    rsdevice_mtp::GetFile,
    rsdevice_mtp::SendFile,
    rsdevice_mtp::Delete,
    Refresh,
};

} // namespace

// C linkage and default visibility keep the name plain and exported, so it can be looked up in the
// loaded module. The table is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const void* RsDeviceModule(void) {
    return &kTable;
}
