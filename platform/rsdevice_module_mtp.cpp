// The phone entries of the device module: phones and media players over MTP through libmtp.
// Every entry catches what its code throws; failures are negative errno values. The library's
// own messages go to its error stack, which is cleared after each call that may fill it.
#include <libmtp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "rsdevice_module_mtp_p.h"

// Finds phones and media players, opens one and moves objects in and out of its storages. List
// gives each device's bus and device numbers, Open looks for the same pair in a new detection, and
// the RsDevPhone it returns serves the other calls until Close. Results are malloc'd text made of
// NUL-ended entries, with tabs between an entry's fields. Contents leave through the caller's sink
// in small pieces and arrive from a file descriptor the caller supplies. List and Open start the
// library, so it is running before any handle exists.
struct RsDevPhone {
    LIBMTP_mtpdevice_t* Device = nullptr;
};

namespace rsdevice_mtp {

namespace {

template <typename F> int32_t Guard(F Body) {
    try {
        return Body();
    } catch (...) {
        return -EIO;
    }
}

// May be called from several threads: one runs LIBMTP_Init and the others wait until it has
// finished.
void StartLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
}

int32_t TextOut(const std::string& S, char** Out, size_t* Length) {
    *Out = static_cast<char*>(std::malloc(S.size() + 1));
    if (!*Out)
        return -ENOMEM;
    // S may hold NULs between entries, so it is copied by size. Length leaves out the closing NUL,
    // and an empty S still gives a one-byte block with Length 0.
    std::memcpy(*Out, S.data(), S.size());
    (*Out)[S.size()] = '\0';
    *Length = S.size();
    return 0;
}

// Takes over a malloc'd string from the library and frees it. A null, for a value the device did
// not give, becomes an empty string.
std::string Taken(char* S) {
    std::string out = S ? S : "";
    std::free(S);
    return out;
}

// One object as "id\tparent\tstorage\tfolder\tsize\tmtime\tname" (the name last, so it may hold
// anything but NUL).
void AppendEntry(std::string& S, const LIBMTP_file_t& F) {
    // A 2,048-byte file 12 in folder 4 of storage 1 starts "12", "4", "1", "0", "2048", then its
    // time and name. A reader must split at the first six tabs only, since the name may hold tabs.
    S += std::to_string(F.item_id) + '\t' + std::to_string(F.parent_id) + '\t' +
         std::to_string(F.storage_id) + '\t' + (F.filetype == LIBMTP_FILETYPE_FOLDER ? "1" : "0") + '\t' +
         std::to_string(F.filesize) + '\t' + std::to_string(static_cast<int64_t>(F.modificationdate)) + '\t' +
         (F.filename ? F.filename : "");
    S += '\0';
}

// Only S is folded to lower case, and only its ASCII letters, so Suffix must be given in lower
// case. "PHOTO.JPG" matches ".jpg": the last 4 of its 9 characters are compared from index 5.
bool EndsWith(const std::string& S, const char* Suffix) {
    const size_t n = std::strlen(Suffix);
    // Keeps S.size() - n below from wrapping when the name is shorter than the suffix.
    if (S.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = S[S.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != Suffix[i])
            return false;
    }
    return true;
}

// The file type a phone is told for a new file, from its extension.
LIBMTP_filetype_t FileTypeOfName(const std::string& Name) {
    // The leading dot is part of the match, so "myjpg" is not taken for a JPEG. No extension here
    // is the ending of another, so the order of the entries does not matter.
    static const struct {
        const char* Ext;
        LIBMTP_filetype_t Type;
    } kTypes[] = {
        {".jpg", LIBMTP_FILETYPE_JPEG},  {".jpeg", LIBMTP_FILETYPE_JPEG}, {".png", LIBMTP_FILETYPE_PNG},
        {".gif", LIBMTP_FILETYPE_GIF},   {".bmp", LIBMTP_FILETYPE_BMP},   {".tif", LIBMTP_FILETYPE_TIFF},
        {".tiff", LIBMTP_FILETYPE_TIFF}, {".jp2", LIBMTP_FILETYPE_JP2},   {".mp4", LIBMTP_FILETYPE_MP4},
        {".avi", LIBMTP_FILETYPE_AVI},   {".mpg", LIBMTP_FILETYPE_MPEG},  {".mpeg", LIBMTP_FILETYPE_MPEG},
        {".wmv", LIBMTP_FILETYPE_WMV},   {".mov", LIBMTP_FILETYPE_QT},    {".mp3", LIBMTP_FILETYPE_MP3},
        {".wav", LIBMTP_FILETYPE_WAV},   {".ogg", LIBMTP_FILETYPE_OGG},   {".flac", LIBMTP_FILETYPE_FLAC},
        {".txt", LIBMTP_FILETYPE_TEXT},  {".xml", LIBMTP_FILETYPE_XML},   {".html", LIBMTP_FILETYPE_HTML}};
    for (const auto& t : kTypes)
        if (EndsWith(Name, t.Ext))
            return t.Type;
    return LIBMTP_FILETYPE_UNKNOWN;
}

} // namespace

int32_t List(char** Out, size_t* Length) {
    return Guard([&] {
        StartLibrary();
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        const LIBMTP_error_number_t r = LIBMTP_Detect_Raw_Devices(&raw, &count);
        std::string s;
        // After any other result the loop is skipped and s stays empty, which is what the
        // tolerated errors below return.
        if (r == LIBMTP_ERROR_NONE)
            for (int i = 0; i < count; ++i) {
                const LIBMTP_device_entry_t& e = raw[i].device_entry;
                // A device on bus 1 with number 5 starts "1,5", followed by its vendor and product
                // after tabs. The two numbers are the BusLocation and DevNum that Open expects.
                s += std::to_string(raw[i].bus_location) + ',' + std::to_string(raw[i].devnum) + '\t' +
                     (e.vendor ? e.vendor : "") + '\t' + (e.product ? e.product : "");
                s += '\0';
            }
        std::free(raw);
        // No phone attached is an empty list, not a failure; so is a machine whose USB buses
        // cannot be reached at all (a container without them): no phone can be there.
        if (r != LIBMTP_ERROR_NONE && r != LIBMTP_ERROR_NO_DEVICE_ATTACHED && r != LIBMTP_ERROR_CONNECTING)
            return -EIO;
        return TextOut(s, Out, Length);
    });
}

int32_t Open(uint32_t BusLocation, uint32_t DevNum, RsDevPhone** Phone) {
    *Phone = nullptr;
    return Guard([&] {
        StartLibrary();
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        // Devices are detected afresh because List keeps nothing. A phone that was unplugged, or
        // came back under another number since then, is not found.
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE) {
            std::free(raw);
            return -ENODEV;
        }
        LIBMTP_mtpdevice_t* device = nullptr;
        bool found = false;
        // The found flag is separate from device so that a phone that is not there (-ENODEV) can
        // be told from one that is there but would not open (-EACCES).
        for (int i = 0; i < count && !found; ++i)
            if (raw[i].bus_location == BusLocation && raw[i].devnum == DevNum) {
                found = true;
                // Opening uncached avoids reading the phone's whole object list up front, and
                // ListObjects depends on it: the library lists single folders only for devices
                // opened this way.
                device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
            }
        std::free(raw);
        if (!found)
            return -ENODEV;
        if (!device)
            return -EACCES; // held by another program, or locked
        auto* phone = new RsDevPhone;
        phone->Device = device;
        *Phone = phone;
        return 0;
    });
}

// Accepts null. The handle must not be used afterwards, as both the device and the wrapper are
// gone.
void Close(RsDevPhone* Phone) {
    if (!Phone)
        return;
    if (Phone->Device)
        LIBMTP_Release_Device(Phone->Device);
    delete Phone;
}

int32_t Describe(RsDevPhone* Phone, char** Out, size_t* Length) {
    return Guard([&] {
        LIBMTP_mtpdevice_t* d = Phone->Device;
        // The four values have a fixed order: friendly name, model, manufacturer, serial number. A
        // missing one still adds its NUL, so the later ones keep their places.
        std::string s = Taken(LIBMTP_Get_Friendlyname(d));
        s += '\0';
        s += Taken(LIBMTP_Get_Modelname(d));
        s += '\0';
        s += Taken(LIBMTP_Get_Manufacturername(d));
        s += '\0';
        s += Taken(LIBMTP_Get_Serialnumber(d));
        s += '\0';
        LIBMTP_Clear_Errorstack(d);
        return TextOut(s, Out, Length);
    });
}

int32_t Storages(RsDevPhone* Phone, char** Out, size_t* Length) {
    return Guard([&] {
        LIBMTP_mtpdevice_t* d = Phone->Device;
        // Rereads the storages into the device's own list on each call. Only a negative result
        // counts as failure.
        if (LIBMTP_Get_Storage(d, LIBMTP_STORAGE_SORTBY_NOTSORTED) < 0) {
            LIBMTP_Clear_Errorstack(d);
            return -EIO;
        }
        std::string s;
        // The list belongs to the device, so it is walked here but not freed.
        for (LIBMTP_devicestorage_t* st = d->storage; st; st = st->next) {
            s += std::to_string(st->id) + '\t' + (st->StorageDescription ? st->StorageDescription : "");
            s += '\0';
        }
        return TextOut(s, Out, Length);
    });
}

int32_t ListObjects(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, char** Out, size_t* Length) {
    return Guard([&] {
        LIBMTP_mtpdevice_t* d = Phone->Device;
        LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(d, Storage, Parent);
        std::string s;
        while (files) {
            // The link is read before the entry is destroyed, because it lies in the memory being
            // freed.
            LIBMTP_file_t* next = files->next;
            AppendEntry(s, *files);
            LIBMTP_destroy_file_t(files);
            files = next;
        }
        // The library answers an empty list both for an empty folder and for a failure; its
        // error stack tells them apart.
        const bool failed = LIBMTP_Get_Errorstack(d) != nullptr;
        // The stack is cleared only after it was looked at, and before returning, so an old error
        // cannot make a later empty folder look like a failure.
        LIBMTP_Clear_Errorstack(d);
        // Entries that did arrive are returned even if an error was noted along the way; only an
        // empty result with an error becomes -EIO.
        if (failed && s.empty())
            return -EIO;
        return TextOut(s, Out, Length);
    });
}

int32_t ObjectInfo(RsDevPhone* Phone, uint32_t Id, char** Out, size_t* Length) {
    return Guard([&] {
        LIBMTP_file_t* f = LIBMTP_Get_Filemetadata(Phone->Device, Id);
        LIBMTP_Clear_Errorstack(Phone->Device);
        // Any failure to read the object's data is reported as -ENOENT, not just an unknown Id.
        if (!f)
            return -ENOENT;
        std::string s;
        AppendEntry(s, *f);
        LIBMTP_destroy_file_t(f);
        return TextOut(s, Out, Length);
    });
}

namespace {

// Travels through the library as the handler's private pointer. Stopped records that the sink
// refused a piece, so GetFile can tell that from a transfer error.
struct TSinkCall {
    TRsDevSink Sink;
    void* Context;
    bool Stopped = false;
};

// Hands a block on in pieces of at most 1,024 bytes.
bool Pass(TSinkCall& C, const uint8_t* Data, size_t Size) {
    // A block of 2,500 bytes goes on as 1,024, 1,024 and 452. An empty block succeeds without
    // calling the sink.
    for (size_t at = 0; at < Size;) {
        const size_t n = Size - at < 1024 ? Size - at : 1024;
        if (C.Sink(C.Context, Data + at, n) != 0) {
            C.Stopped = true;
            return false;
        }
        at += n;
    }
    return true;
}

// PutLen reports the whole block as taken even when the sink refuses; the return code alone
// cancels the transfer.
uint16_t PutBlock(void*, void* Priv, uint32_t SendLen, unsigned char* Data, uint32_t* PutLen) {
    auto& c = *static_cast<TSinkCall*>(Priv);
    *PutLen = SendLen;
    return Pass(c, Data, SendLen) ? LIBMTP_HANDLER_RETURN_OK : LIBMTP_HANDLER_RETURN_CANCEL;
}

} // namespace

int32_t GetFile(RsDevPhone* Phone, uint32_t Id, int32_t Thumbnail, TRsDevSink Sink, void* Context) {
    return Guard([&] {
        LIBMTP_mtpdevice_t* d = Phone->Device;
        TSinkCall call{Sink, Context};
        // A thumbnail arrives whole in memory and is then passed on, while a full file is streamed
        // block by block through PutBlock.
        if (Thumbnail) {
            unsigned char* data = nullptr;
            unsigned int size = 0;
            const int r = LIBMTP_Get_Thumbnail(d, Id, &data, &size);
            LIBMTP_Clear_Errorstack(d);
            // An error, no data and zero bytes all mean there is no thumbnail. The free covers a
            // buffer returned with size 0, and does nothing for null.
            if (r != 0 || !data || size == 0) {
                std::free(data);
                return -ENOENT;
            }
            const bool ok = Pass(call, data, size);
            std::free(data);
            return ok ? 0 : -ECANCELED;
        }
        const int r = LIBMTP_Get_File_To_Handler(d, Id, PutBlock, &call, nullptr, nullptr);
        LIBMTP_Clear_Errorstack(d);
        // Tested before r, because a cancelled transfer also makes the library call fail and would
        // otherwise come out as -EIO.
        if (call.Stopped)
            return -ECANCELED;
        return r == 0 ? 0 : -EIO;
    });
}

int32_t SendFile(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, const char* Name, int32_t Fd,
                 uint32_t* Id) {
    return Guard([&] {
        *Id = 0;
        struct stat st {};
        // The size announced to the phone is that of the whole file, so reading must start at
        // offset 0 wherever the caller left the descriptor. One that cannot seek, such as a pipe,
        // fails here before anything is sent.
        if (fstat(Fd, &st) != 0 || lseek(Fd, 0, SEEK_SET) != 0)
            return -errno;
        LIBMTP_file_t* f = LIBMTP_new_file_t();
        if (!f)
            return -ENOMEM;
        // The name must be a malloc'd copy, because LIBMTP_destroy_file_t frees it together with
        // f.
        f->filename = strdup(Name);
        f->filesize = static_cast<uint64_t>(st.st_size);
        f->filetype = FileTypeOfName(Name);
        f->parent_id = Parent;
        f->storage_id = Storage;
        LIBMTP_mtpdevice_t* d = Phone->Device;
        // On success the library stores the new object's id in f, so it is copied to Id before f
        // is destroyed. Fd is not closed here and stays with the caller.
        const int r = LIBMTP_Send_File_From_File_Descriptor(d, Fd, f, nullptr, nullptr);
        LIBMTP_Clear_Errorstack(d);
        if (r == 0)
            *Id = f->item_id;
        LIBMTP_destroy_file_t(f);
        return r == 0 ? 0 : -EIO;
    });
}

// Any failure gives -EIO, so an unknown Id cannot be told from a refused deletion.
int32_t Delete(RsDevPhone* Phone, uint32_t Id) {
    return Guard([&] {
        const int r = LIBMTP_Delete_Object(Phone->Device, Id);
        LIBMTP_Clear_Errorstack(Phone->Device);
        return r == 0 ? 0 : -EIO;
    });
}

} // namespace rsdevice_mtp
