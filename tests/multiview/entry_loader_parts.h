#pragma once
// The parts reading one entry works with (its load requests, made with their pool not
// started, the queue, the layout settings and the display caches), over one fake view that is
// its host, the loads' host and the pool's host. Shared by the tests of the thumbnail view's
// parts that read entries.
#include <mutex>
#include <string>
#include <vector>

#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmviewevents.h"

namespace rs::test {

template <class TView> struct TEntryLoaderParts {
    TView View;
    TRSMViewEvents Events;
    TRSMLoadQueue Queue;
    std::recursive_mutex Lock;
    TRSMLayoutSettings Layout;
    std::vector<std::string> Unreadable, IconWanted;
    TRSMLoading Loads{View, Queue, Lock, Layout};
    TRSMDisplayCaches Caches{Layout.SoftShadow, false, 10};
    TRSMEntryLoader Loader{
        View, Events, nullptr,
        TRSMEntryLoader::TParts{Loads, Queue, Layout, Caches, Lock, Unreadable, IconWanted}};

    TEntryLoaderParts() { Loads.MakePool(View); }
};

} // namespace rs::test
