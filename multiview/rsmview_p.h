#pragma once
// What the thumbnail view's own units use beside its header (private to multiview/): the
// container, the multi-image I/O component, the animation, the transition engine, the
// holder of the view's parts (rsmview_parts_p.h) with their hosts (rsmview_hosts_p.h) and
// the class library's drawing, menus and controls.
// rsmview.h names these by forward declarations only, and takes the names its events need
// from the small headers (rsmviewbuttons.h, rsgestureevent.h, rsundoevents.h) that the full
// ones include.
#include "graphics.h"
#include "menus.h"
#include "rsanimation.h"
#include "rsgesturehandler.h"
#include "rsmdisplaycaches.h"
#include "rsmio.h"
#include "rsmlayoutsettings.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsmview_hosts_p.h"
#include "rsmview_parts_p.h"
#include "rssettings_types.h"
#include "rsstreamrecords.h"
#include "rstexteditsession.h"
#include "rstransitiontypes.h"
#include "rsundostore.h"
#include "rsviewgestures.h"
#include "rsxtransitions.h"
#include "stdctrls.h"
