// The registry of live video objects that name themselves to views by number.
#include <map>
#include <mutex>

#include "videonotify.h"

namespace rs {

namespace {

struct TVideoObjects {
    std::mutex Lock;
    std::map<int32_t, TObject*> Live;
    int32_t Next = 0;
};

// Both registries live until the process ends and are never destroyed: objects with static
// storage (a view kept for a whole program) unregister in their destructors at exit, which
// may run after a registry made later would have gone.
TVideoObjects& VideoObjects() {
    static auto* objects = new TVideoObjects;
    return *objects;
}

struct TNoticeTargets {
    std::mutex Lock;
    std::map<uintptr_t, std::function<void(int32_t, int32_t)>> Live;
    uintptr_t Next = 0;
};

TNoticeTargets& NoticeTargets() {
    static auto* targets = new TNoticeTargets;
    return *targets;
}

constexpr int32_t kMaxVideoObjectId = (1 << 23) - 1;

} // namespace

uintptr_t RegisterNoticeTarget(std::function<void(int32_t Msg, int32_t Param)> Post) {
    TNoticeTargets& t = NoticeTargets();
    std::lock_guard l(t.Lock);
    t.Live[++t.Next] = std::move(Post);
    return t.Next;
}

void UnregisterNoticeTarget(uintptr_t Handle) {
    TNoticeTargets& t = NoticeTargets();
    std::lock_guard l(t.Lock);
    t.Live.erase(Handle);
}

bool PostNoticeTo(uintptr_t Handle, int32_t Msg, int32_t Param) {
    TNoticeTargets& t = NoticeTargets();
    std::lock_guard l(t.Lock);
    const auto it = t.Live.find(Handle);
    if (it == t.Live.end() || !it->second)
        return false;
    it->second(Msg, Param);
    return true;
}

int32_t RegisterVideoObject(TObject* Object) {
    TVideoObjects& v = VideoObjects();
    std::lock_guard l(v.Lock);
    if (!Object || v.Next >= kMaxVideoObjectId)
        return 0;
    v.Live[++v.Next] = Object;
    return v.Next;
}

void UnregisterVideoObject(int32_t Id) {
    TVideoObjects& v = VideoObjects();
    std::lock_guard l(v.Lock);
    v.Live.erase(Id);
}

TObject* LiveVideoObject(int32_t Id) {
    TVideoObjects& v = VideoObjects();
    std::lock_guard l(v.Lock);
    const auto it = v.Live.find(Id);
    return it == v.Live.end() ? nullptr : it->second;
}

} // namespace rs
