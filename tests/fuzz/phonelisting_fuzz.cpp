// libFuzzer target for what a phone tells the portable devices: its name, its storages and its
// objects (numbers, parents, kinds, sizes, dates and names of any bytes), as the device
// module hands them over. The input holds three parts separated by 0x1E: the description,
// the storage list and the object list, each in the module's form. The phone is browsed,
// searched to any depth, walked by a path and copied from into a private folder: nothing
// crashes or walks without end, and every copy lands as a plain file directly in that folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "portabledevices.h"
#include "rsdevice_module_p.h"
#include "rsxwpd.h"
#include "stringlist.h"

struct RsDevPhone {
    int Unused = 0;
};

namespace {

std::string g_parts[3];
RsDevPhone g_phone;

int32_t Out(const std::string& S, char** Text, size_t* Length) {
    *Text = static_cast<char*>(std::malloc(S.size() + 1));
    std::memcpy(*Text, S.data(), S.size());
    (*Text)[S.size()] = '\0';
    *Length = S.size();
    return 0;
}

std::vector<std::string> Entries(const std::string& S) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < S.size()) {
        size_t end = S.find('\0', at);
        if (end == std::string::npos)
            end = S.size();
        out.push_back(S.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string Field(const std::string& Entry, int N) {
    size_t at = 0;
    for (int i = 0; i < N; ++i) {
        at = Entry.find('\t', at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    return Entry.substr(at, Entry.find('\t', at) - at);
}

RsDeviceModuleTable MakeTable() {
    RsDeviceModuleTable t{};
    t.Size = sizeof(RsDeviceModuleTable);
    t.Free = std::free;
    t.PhoneList = [](char** L, size_t* N) { return Out(std::string("1,2\tMaker\tPhone") + '\0', L, N); };
    t.PhoneOpen = [](uint32_t, uint32_t, RsDevPhone** P) -> int32_t {
        *P = &g_phone;
        return 0;
    };
    t.PhoneClose = [](RsDevPhone*) {};
    t.PhoneDescribe = [](RsDevPhone*, char** T, size_t* N) { return Out(g_parts[0], T, N); };
    t.PhoneStorages = [](RsDevPhone*, char** L, size_t* N) { return Out(g_parts[1], L, N); };
    // A folder's objects are the entries that name it as their parent, as a phone answers.
    t.PhoneListObjects = [](RsDevPhone*, uint32_t, uint32_t Parent, char** L, size_t* N) {
        const std::string parent = Parent == 0xFFFFFFFFu ? "0" : std::to_string(Parent);
        std::string s;
        for (const auto& e : Entries(g_parts[2]))
            if (Field(e, 1) == parent)
                s += e + '\0';
        return Out(s, L, N);
    };
    t.PhoneObjectInfo = [](RsDevPhone*, uint32_t Id, char** T, size_t* N) -> int32_t {
        for (const auto& e : Entries(g_parts[2]))
            if (Field(e, 0) == std::to_string(Id))
                return Out(e + '\0', T, N);
        return -ENOENT;
    };
    t.PhoneGetFile = [](RsDevPhone*, uint32_t Id, int32_t Thumbnail, TRsDevSink Sink, void* C) -> int32_t {
        if (Thumbnail)
            return -ENOENT;
        const std::string data = "object " + std::to_string(Id);
        return Sink(C, reinterpret_cast<const uint8_t*>(data.data()), data.size()) ? -ECANCELED : 0;
    };
    t.PhoneSendFile = [](RsDevPhone*, uint32_t, uint32_t, const char*, int32_t, uint32_t*) -> int32_t {
        return -EIO;
    };
    t.PhoneDelete = [](RsDevPhone*, uint32_t) -> int32_t { return -EIO; };
    return t;
}

// Checks that Folder holds plain files only and empties it; false when something else is there.
bool CheckAndEmpty(const std::string& Folder, int& Count) {
    DIR* d = opendir(Folder.c_str());
    if (!d)
        return false;
    bool ok = true;
    Count = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        ++Count;
        struct stat st {};
        const std::string path = Folder + "/" + name;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            ok = false;
        else
            unlink(path.c_str());
    }
    closedir(d);
    return ok;
}

// The private folder copies go to (inside a folder of its own, so that a copy that escaped it
// would show beside it).
struct TFolders {
    std::string Base, Out;
    TFolders() {
        // In memory where the system has such a folder: the copies are safe saves, each
        // flushed to its disk.
        for (const char* where : {"/dev/shm", "/tmp"}) {
            std::string templ = std::string(where) + "/phonelisting-XXXXXX";
            if (mkdtemp(templ.data())) {
                Base = templ;
                break;
            }
        }
        if (Base.empty())
            rs::fuzz::Fail("no temporary folder");
        Out = Base + "/out";
        if (mkdir(Out.c_str(), 0700) != 0)
            rs::fuzz::Fail("no output folder");
    }
    ~TFolders() {
        int n = 0;
        CheckAndEmpty(Out, n);
        rmdir(Out.c_str());
        rmdir(Base.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const TFolders folders;
    static const RsDeviceModuleTable table = MakeTable();
    const std::string input(reinterpret_cast<const char*>(Data), Size);
    for (auto& p : g_parts)
        p.clear();
    for (size_t at = 0, part = 0; part < 3 && at <= input.size(); ++part) {
        size_t end = part < 2 ? input.find('\x1e', at) : std::string::npos;
        if (end == std::string::npos)
            end = input.size();
        g_parts[part] = input.substr(at, end - at);
        at = end + 1;
    }

    rs::TRSPortableDevices devices(
        std::vector<std::shared_ptr<rs::IPortableDeviceBackend>>{rs::MakePhoneDeviceBackend(&table)});
    const rs::TRSWPDObjectTypes both{rs::TRSWPDObjectType::rswFile, rs::TRSWPDObjectType::rswFolder};
    if (devices.DeviceCount() != 1)
        rs::fuzz::Fail("the phone is not listed");
    const std::string id = devices.GetDevices(0).ID;
    devices.NavigateToFolderID(id, "", false, both);
    std::vector<std::string> storages;
    for (int32_t i = 0; i < devices.ObjectCount() && i < 4; ++i)
        storages.push_back(devices.GetObjects(i).ID);
    const std::string name = devices.GetDevices(0).FriendlyName;
    devices.NavigateToFolderPath("WPD:" + name + "\\" + g_parts[0].substr(0, 64), true, both);
    for (const auto& storage : storages) {
        devices.FindFilesByName(id, storage, "*a*", both, -1);
        if (!devices.FindFilesOfType(id, storage, "*.*", -1))
            continue;
        rs::TStringList indexes;
        for (int32_t i = 0; i < devices.ObjectCount() && i < 16; ++i) {
            rs::TRSWPDObjectAdvancedProps props;
            devices.GetObjectAdvancedProps(i, props);
            indexes.Add(std::to_string(i));
        }
        const int32_t copied = devices.CopyFileFromDevice(indexes, folders.Out, false, false);
        int inFolder = 0, beside = 0;
        if (!CheckAndEmpty(folders.Out, inFolder))
            rs::fuzz::Fail("a copy is not a plain file in the folder");
        CheckAndEmpty(folders.Base, beside);
        if (beside != 1)
            rs::fuzz::Fail("a copy landed outside the folder");
        if (copied > 0 && inFolder == 0)
            rs::fuzz::Fail("copies counted but none written");
    }
    return 0;
}
