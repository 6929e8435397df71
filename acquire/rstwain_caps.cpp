// Capability negotiation of the scanner engine: the standard's containers read into and
// written from the parameters' value lists, the settings sent before a source is enabled, the
// capabilities of the selected source read into the parameters, and one capability asked.
#include <cmath>

#include "rsscanner.h"
#include "rssettings.h"
#include "rstwain.h"

namespace rs {

using namespace twain;

namespace {

// Gives the bytes one packed item takes. Zero marks a type that has no fixed item width here,
// TWTY_STR32 included; TwainReadContainer relies on that zero to refuse a block before it computes
// any offsets.
uint32_t ItemSize(uint16_t ItemType) {
    switch (ItemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    default:
        return 0;
    }
}

// Appends the low 16 bits, low byte first, and drops the rest of V. Shifting bytes by hand keeps
// the layout little-endian whatever the machine's own byte order is.
void Put16(std::vector<uint8_t>& B, uint32_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}

// Low word first, so 0x00010002 is appended as 02 00 01 00.
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

// Writes an item at its packed width, as the enumeration and array containers need. One-value and
// range containers don't use it, because their fields are 32 bits wide for every type.
void PutItem(std::vector<uint8_t>& B, uint16_t ItemType, uint32_t V) {
    switch (ItemSize(ItemType)) {
    case 1:
        B.push_back(static_cast<uint8_t>(V));
        break;
    case 2:
        Put16(B, V);
        break;
    // Besides the four-byte types, this takes types ItemSize does not know; an enumeration or
    // array of those is refused again by TwainReadContainer.
    default:
        Put32(B, V);
        break;
    }
}

// Assembles Size bytes from At, lowest byte first: 2C 01 read with Size 2 gives 0x2C + 0x0100 =
// 300. Nothing is checked here, so the caller must have compared At + Size with the block's
// length, and Size must not exceed 4.
uint32_t Get(const std::vector<uint8_t>& B, size_t At, uint32_t Size) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < Size; ++i)
        v |= static_cast<uint32_t>(B[At + i]) << (8 * i);
    return v;
}

// Reads one item at its own width and widens it to 32 bits. The signed narrow types are
// sign-extended, so the INT16 bytes FF FF become 0xFFFFFFFF, while the same bytes as UINT16 stay
// 0x0000FFFF. The bounds are the caller's duty, as for Get.
uint32_t ItemAt(const std::vector<uint8_t>& B, size_t At, uint16_t ItemType) {
    const uint32_t n = ItemSize(ItemType);
    uint32_t v = Get(B, At, n);
    if (ItemType == TWTY_INT8)
        v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if (ItemType == TWTY_INT16)
        v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    return v;
}

// The whole part is signed and the fraction is not, so a negative value is the next lower whole
// number plus a positive fraction: -0.5 is Whole -1 with Frac 0x8000.
double Fix32Of(uint32_t Bits) {
    TW_FIX32 f;
    f.Whole = static_cast<int16_t>(Bits >> 16);
    f.Frac = static_cast<uint16_t>(Bits & 0xFFFF);
    return Fix32ToDouble(f);
}

} // namespace

// The item takes a full 32-bit field whatever its type, so the block is 6 bytes long in every
// case. A UINT16 of 300 becomes 04 00 2C 01 00 00.
std::vector<uint8_t> TwainOneValue(uint16_t ItemType, uint32_t Item) {
    std::vector<uint8_t> b;
    Put16(b, ItemType);
    Put32(b, Item);
    return b;
}

// Packs a 14-byte head (type, count, current index, default index) and then the items at their own
// width: three UINT16 items make 14 + 3 * 2 = 20 bytes. The two values are positions in Items, not
// item values, and are written without a check against the count.
std::vector<uint8_t> TwainEnumeration(uint16_t ItemType, const std::vector<uint32_t>& Items,
                                      uint32_t CurrentIndex, uint32_t DefaultIndex) {
    std::vector<uint8_t> b;
    Put16(b, ItemType);
    Put32(b, static_cast<uint32_t>(Items.size()));
    Put32(b, CurrentIndex);
    Put32(b, DefaultIndex);
    for (uint32_t v : Items)
        PutItem(b, ItemType, v);
    return b;
}

// Same packing as an enumeration without the two indexes, so the items start at byte 6 instead of
// 14.
std::vector<uint8_t> TwainArray(uint16_t ItemType, const std::vector<uint32_t>& Items) {
    std::vector<uint8_t> b;
    Put16(b, ItemType);
    Put32(b, static_cast<uint32_t>(Items.size()));
    for (uint32_t v : Items)
        PutItem(b, ItemType, v);
    return b;
}

// Five 32-bit fields follow the type, 2 + 5 * 4 = 22 bytes, even for narrower item types. The
// order is fixed, with the default before the current value; ReadList picks the fields by these
// positions.
std::vector<uint8_t> TwainRange(uint16_t ItemType, uint32_t Min, uint32_t Max, uint32_t Step,
                                uint32_t Default, uint32_t Current) {
    std::vector<uint8_t> b;
    Put16(b, ItemType);
    for (uint32_t v : {Min, Max, Step, Default, Current})
        Put32(b, v);
    return b;
}

// Checks the block's length before each read, since Get does not. Out is reset first, and after a
// False it may be partly filled, so callers must go by the result. The current index of an
// enumeration is passed on unchecked; ReadList compares it with the item count.
bool TwainReadContainer(uint16_t ConType, const std::vector<uint8_t>& Block, TRSTwainContainer& Out) {
    Out = TRSTwainContainer();
    Out.ConType = ConType;
    if (Block.size() < 2)
        return false;
    Out.ItemType = static_cast<uint16_t>(Get(Block, 0, 2));
    const uint32_t size = ItemSize(Out.ItemType);
    // A string passes only as a one-value container, and then succeeds with no items. Readers of
    // numbers must therefore cope with empty Items after a True; the text itself is taken from the
    // raw block by GetCapabilityString.
    if (size == 0 && !(ConType == TWON_ONEVALUE && Out.ItemType == TWTY_STR32))
        return false;
    switch (ConType) {
    case TWON_ONEVALUE:
        if (Out.ItemType == TWTY_STR32)
            return true;
        // Two bytes of type and the 32-bit item field, required in full even when the item is
        // narrower.
        if (Block.size() < 6)
            return false;
        Out.Items.push_back(ItemAt(Block, 2, Out.ItemType));
        return true;
    case TWON_RANGE:
        if (Block.size() < 22)
            return false;
        for (size_t i = 0; i < 5; ++i) {
            uint32_t v = Get(Block, 2 + 4 * i, 4);
            // Only the low bytes of the field count for a narrower type, and ItemAt extends their
            // sign. An INT16 minimum stored as FF FF 00 00 thus reads as -1, not 65535.
            if (size < 4) // a narrower type in the range's 32-bit fields
                v = ItemAt(std::vector<uint8_t>(Block.begin() + static_cast<ptrdiff_t>(2 + 4 * i),
                                                Block.begin() + static_cast<ptrdiff_t>(6 + 4 * i)),
                           0, Out.ItemType);
            Out.Items.push_back(v);
        }
        return true;
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
        // The head is type and count (2 + 4) for an array, with two 32-bit indexes more (2 + 4 + 4
        // + 4) for an enumeration.
        const size_t head = ConType == TWON_ARRAY ? 6 : 14;
        if (Block.size() < head)
            return false;
        const uint32_t n = Get(Block, 2, 4);
        if (ConType == TWON_ENUMERATION) {
            Out.CurrentIndex = Get(Block, 6, 4);
            Out.DefaultIndex = Get(Block, 10, 4);
        }
        // The count is checked against the bytes there before anything is reserved.
        if (static_cast<uint64_t>(n) * size > Block.size() - head)
            return false;
        Out.Items.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            Out.Items.push_back(ItemAt(Block, head + static_cast<size_t>(i) * size, Out.ItemType));
        return true;
    }
    default:
        return false;
    }
}

// --- Readers ------------------------------------------------------------------------------------

bool GetCapability(tgrec& grec, TW_CAPABILITY& Cap, uint16_t CapId) {
    TwainLog(grec, TwainPrintf("GetCapability : $%.4x", CapId));
    Cap = TW_CAPABILITY();
    Cap.Cap = CapId;
    // Leaves the choice of container to the source, so a caller has to look at ConType in the
    // answer before reading the block.
    Cap.ConType = TWON_DONTCARE16;
    const bool ok = RSTW_DS(grec, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &Cap);
    TwainLog(grec, ok ? "GetCapability : Ok" : "GetCapability : FAILED!");
    return ok;
}

namespace {

// Fills a value list from whichever container the source chose. The list is left alone when the
// source gives no answer, but is already cleared when the answer turns out to be unreadable;
// TwainGetSourceCaps clears it itself after either failure.
template <typename L> bool ReadList(tgrec& grec, L& List, uint16_t Cap, bool Fix32, const char* Name) {
    TW_CAPABILITY c;
    if (!GetCapability(grec, c, Cap))
        return false;
    List.Clear();
    TwainLog(grec, Name);
    TRSTwainContainer k;
    bool ok = TwainReadContainer(c.ConType, c.hContainer, k);
    using T = decltype(List.CurrentValue());
    // Integer lists keep the low 16 bits without a sign, so an item read as -1 is stored as 65535.
    const auto value = [&](uint32_t Bits) -> T {
        if (Fix32)
            return static_cast<T>(Fix32Of(Bits));
        return static_cast<T>(Bits & 0xFFFF);
    };
    if (ok) {
        switch (c.ConType) {
        // An array names no current item, so just the items are added.
        case TWON_ARRAY:
            for (uint32_t v : k.Items)
                List.Add(value(v));
            break;
        case TWON_ENUMERATION:
            for (uint32_t v : k.Items)
                List.Add(value(v));
            // An index beyond the items leaves the current value unset and still counts as
            // success. An empty enumeration fails for a FIX32 list and is accepted for an integer
            // list.
            if (!k.Items.empty() && k.CurrentIndex < k.Items.size())
                List.SetCurrentValue(value(k.Items[k.CurrentIndex]));
            else if (Fix32 && k.Items.empty())
                ok = false;
            break;
        case TWON_ONEVALUE: {
            // Items is empty here for a string answer, which is then taken as 0.
            T v = value(k.Items.empty() ? 0 : k.Items[0]);
            if constexpr (std::is_floating_point_v<T>) {
                // A negative resolution is replaced by 300 before it is stored. Other FIX32
                // capabilities, such as brightness, keep their negative values.
                if ((Cap == ICAP_XRESOLUTION || Cap == ICAP_YRESOLUTION) && (v < 0 || std::isnan(v)))
                    v = 300;
            }
            List.Add(v);
            List.SetCurrentValue(v);
            break;
        }
        // The container reader guarantees five fields for a range. Items[3], the default, is not
        // kept, and no single items are added to the list.
        case TWON_RANGE:
            List.SetRangeMin(value(k.Items[0]));
            List.SetRangeMax(value(k.Items[1]));
            List.SetRangeStep(value(k.Items[2]));
            List.SetCurrentValue(value(k.Items[4]));
            break;
        default:
            ok = false;
        }
    }
    // What reading set is the source's, not a change of the user's.
    List.SetChanged({});
    TwainLog(grec, std::string(Name) + (ok ? " : ok" : " : FAILED!"));
    return ok;
}

// Reads a capability that must come as a one-value container; an enumeration or range answer
// counts as a failure even when it holds a usable current value. Value is written only on success,
// which lets callers keep or replace their old value.
bool ReadOne(tgrec& grec, uint32_t& Value, uint16_t Cap, uint16_t* ItemType = nullptr) {
    TW_CAPABILITY c;
    if (!GetCapability(grec, c, Cap))
        return false;
    TRSTwainContainer k;
    if (c.ConType != TWON_ONEVALUE || !TwainReadContainer(c.ConType, c.hContainer, k) || k.Items.empty())
        return false;
    Value = k.Items[0];
    if (ItemType)
        *ItemType = k.ItemType;
    return true;
}

} // namespace

bool GetFix32asDouble(tgrec& grec, TRSDoubleList& List, uint16_t Cap) {
    return ReadList(grec, List, Cap, true, "GetFix32asDouble");
}

bool GetUINT16asInteger(tgrec& grec, TRSIntegerList& List, uint16_t Cap) {
    return ReadList(grec, List, Cap, false, "GetUINT16asInteger");
}

bool GetOneFIX32asDouble(tgrec& grec, double& Value, uint16_t Cap) {
    TwainLog(grec, "GetOnFIX32asDouble");
    uint32_t v = 0;
    const bool ok = ReadOne(grec, v, Cap);
    if (ok)
        Value = Fix32Of(v);
    TwainLog(grec, ok ? "GetOneFIX32asDouble : ok" : "GetOneFIX32asDouble : FAILED!");
    return ok;
}

bool GetOneBool(tgrec& grec, bool& Value, uint16_t Cap) {
    uint32_t v = 0;
    if (!ReadOne(grec, v, Cap))
        return false;
    // Just the low 16 bits decide, matching the two-byte width of TWTY_BOOL; whatever a source
    // left in the upper half of the field is ignored.
    Value = (v & 0xFFFF) != 0;
    return true;
}

bool GetOneUINT16(tgrec& grec, uint16_t& Value, uint16_t Cap) {
    uint32_t v = 0;
    if (!ReadOne(grec, v, Cap))
        return false;
    Value = static_cast<uint16_t>(v);
    return true;
}

bool GetOneINT16(tgrec& grec, int16_t& Value, uint16_t Cap) {
    uint32_t v = 0;
    if (!ReadOne(grec, v, Cap))
        return false;
    Value = static_cast<int16_t>(static_cast<uint16_t>(v));
    return true;
}

bool GetOneINT32(tgrec& grec, int32_t& Value, uint16_t Cap) {
    uint32_t v = 0;
    if (!ReadOne(grec, v, Cap))
        return false;
    Value = static_cast<int32_t>(v);
    return true;
}

// Works on the raw block, because TwainReadContainer yields no items for a string. The container
// and item types are not compared with anything, and Text keeps its old content on failure. A
// block of just the two type bytes gives an empty string and True.
bool GetCapabilityString(tgrec& grec, std::string& Text, uint16_t Cap) {
    TW_CAPABILITY c;
    if (!GetCapability(grec, c, Cap) || c.hContainer.size() < 2)
        return false;
    // The item starts at the third byte; it ends at its zero or with the block.
    Text.clear();
    for (size_t i = 2; i < c.hContainer.size() && c.hContainer[i] != 0; ++i)
        Text.push_back(static_cast<char>(c.hContainer[i]));
    return true;
}

// The frame is not a capability but part of the image layout, hence the separate triplet. Its
// edges are in the source's current unit, so the runs here call UnitsToInches earlier, except in
// compatibility mode. Frame is untouched on failure.
bool GetAcquireFrame(tgrec& grec, TRSDRect& Frame) {
    TwainLog(grec, "GetAcquireFrame");
    TW_IMAGELAYOUT l;
    if (!RSTW_DS(grec, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &l)) {
        TwainLog(grec, "GetAcquireFrame : FAILED!");
        return false;
    }
    Frame.Left = Fix32ToDouble(l.Frame.Left);
    Frame.Top = Fix32ToDouble(l.Frame.Top);
    Frame.Right = Fix32ToDouble(l.Frame.Right);
    Frame.Bottom = Fix32ToDouble(l.Frame.Bottom);
    TwainLog(grec, "GetAcquireFrame : ok");
    return true;
}

// --- Writers ------------------------------------------------------------------------------------

namespace {

// Hands one packed container to the source with MSG_SET. Block is taken by value and moved into
// the record, so the callers' temporaries are not copied.
bool Send(tgrec& grec, uint16_t Cap, uint16_t ConType, std::vector<uint8_t> Block) {
    TW_CAPABILITY c;
    c.Cap = Cap;
    c.ConType = ConType;
    c.hContainer = std::move(Block);
    return RSTW_DS(grec, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
}

// Sends only what the list's change set names, after a MSG_GET has shown that the source knows the
// capability. With an empty change set nothing is sent and the result is True; with several
// changes the result is that of the last message sent. The change set itself is not reset here.
template <typename L> bool WriteList(tgrec& grec, L& List, uint16_t Cap, bool Fix32, const char* Name) {
    TW_CAPABILITY asked;
    if (!GetCapability(grec, asked, Cap))
        return false;
    TwainLog(grec, Name);
    const uint16_t type = Fix32 ? TWTY_FIX32 : TWTY_UINT16;
    // The step through uint16_t keeps the upper half of the field zero for integer values, as the
    // declared type TWTY_UINT16 has it.
    const auto bits = [&](auto V) -> uint32_t {
        if (Fix32)
            return Fix32Bits(static_cast<double>(V));
        return static_cast<uint32_t>(static_cast<uint16_t>(V));
    };
    bool result = true;
    const TRSListChanges changed = List.Changed();
    const auto current = List.CurrentValue();
    // The items go out before the current value, so a current value changed along with them is set
    // on the list already offered. The enumeration also carries the position of the current value;
    // its default index is 0, the first item.
    if (changed.Contains(TRSListChange::rslItems)) {
        std::vector<uint32_t> items;
        for (int32_t i = 0; i < List.Count(); ++i)
            items.push_back(bits(List.GetItem(i)));
        result = Send(grec, Cap, TWON_ENUMERATION,
                      TwainEnumeration(type, items, static_cast<uint32_t>(List.IndexOf(current)), 0));
    }
    if (changed.Contains(TRSListChange::rslCurrentValue))
        result = Send(grec, Cap, TWON_ONEVALUE, TwainOneValue(type, bits(current)));
    // A range is sent for FIX32 lists alone; an integer list with a changed range sends nothing
    // for it. The container's default field is filled with 0.
    if (Fix32 && changed.Contains(TRSListChange::rslRange))
        result = Send(grec, Cap, TWON_RANGE,
                      TwainRange(type, bits(List.RangeMin()), bits(List.RangeMax()), bits(List.RangeStep()),
                                 0, bits(current)));
    TwainLog(grec, std::string(Name) + (result ? " : ok" : " : FAILED!"));
    return result;
}

// The single-value counterpart of WriteList, with the same MSG_GET first but no change set: the
// value is sent on every call, so deciding whether to send is up to the caller. OkText alters the
// log line alone.
bool WriteOne(tgrec& grec, uint16_t Cap, uint16_t ItemType, uint32_t Value, const char* Name,
              const char* OkText = " : ok") {
    TW_CAPABILITY asked;
    if (!GetCapability(grec, asked, Cap))
        return false;
    TwainLog(grec, Name);
    const bool ok = Send(grec, Cap, TWON_ONEVALUE, TwainOneValue(ItemType, Value));
    TwainLog(grec, std::string(Name) + (ok ? OkText : " : FAILED!"));
    return ok;
}

} // namespace

bool SetIntegerAsUINT16Capability(tgrec& grec, TRSIntegerList& List, uint16_t Cap) {
    return WriteList(grec, List, Cap, false, "SetIntegerAsUINT16Capability");
}

bool SetDoubleAsFIX32Capability(tgrec& grec, TRSDoubleList& List, uint16_t Cap) {
    return WriteList(grec, List, Cap, true, "SetDoubleAsFIX32Capability");
}

bool SetOneDoubleAsFIX32Capability(tgrec& grec, uint16_t Cap, double Value) {
    return WriteOne(grec, Cap, TWTY_FIX32, Fix32Bits(Value), "SetOneDoubleAsFIX32Capability");
}

bool SetOneUINT16Capability(tgrec& grec, uint16_t Value, uint16_t Cap) {
    return WriteOne(grec, Cap, TWTY_UINT16, Value, "SetOneUINT16Capability");
}

bool SetOneINT16Capability(tgrec& grec, int16_t Value, uint16_t Cap) {
    // The cast stops sign extension into the upper half of the field: -1 is sent as FF FF 00 00
    // after the type.
    return WriteOne(grec, Cap, TWTY_INT16, static_cast<uint16_t>(Value), "SetOneINT16Capability");
}

bool SetOneINT32Capability(tgrec& grec, int32_t Value, uint16_t Cap) {
    return WriteOne(grec, Cap, TWTY_INT32, static_cast<uint32_t>(Value), "SetOneINT32Capability");
}

bool SetOnBoolCapability(tgrec& grec, bool Value, uint16_t Cap) {
    return WriteOne(grec, Cap, TWTY_BOOL, Value ? 1 : 0, "SetOnBoolCapability", " : Ok");
}

// The edges are converted by DoubleToFix32, where a value that does not fit becomes 0. The
// document, page and frame numbers go out as 0. The closing log line is the same for success and
// failure; only the result tells them apart.
bool SetAcquireFrame(tgrec& grec, double Left, double Top, double Right, double Bottom) {
    TwainLog(grec, "SetAcquireFrame");
    TW_IMAGELAYOUT l;
    l.Frame.Left = DoubleToFix32(Left);
    l.Frame.Top = DoubleToFix32(Top);
    l.Frame.Right = DoubleToFix32(Right);
    l.Frame.Bottom = DoubleToFix32(Bottom);
    const bool ok = RSTW_DS(grec, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &l);
    TwainLog(grec, "SetAcquireFrame : end");
    return ok;
}

// --- Runs ---------------------------------------------------------------------------------------

namespace {

// In the standard, resolutions, physical sizes and frames are expressed in the current unit, so
// this has to run before they are exchanged. Nothing is sent when the source does not answer or
// already uses inches, and a refusal is not reported.
void UnitsToInches(tgrec& grec) {
    TRSIntegerList units;
    if (GetUINT16asInteger(grec, units, ICAP_UNITS) && units.CurrentValue() != TWUN_INCHES) {
        units.SetCurrentValue(TWUN_INCHES);
        SetIntegerAsUINT16Capability(grec, units, ICAP_UNITS);
    }
}

void Step(tgrec& grec, const char* Name) {
    TwainLog(grec, std::string("RSTW_SetCapabilities : ") + Name);
}

} // namespace

// Sends the run's settings to an open source and settles grec.TransferMode and grec.BWToInvert for
// the transfer code. A refused setting does not stop the rest, and the answer is True on every
// path, so a caller learns of refusals from the log or the record. The order matters: pixel type
// before bit depth, units before resolutions and frame, and the pixel type's result before the
// choice of transfer.
bool RSTW_SetCapabilities(tgrec& grec) {
    TwainLog(grec, "RSTW_SetCapabilities");
    if (!grec.TWParams)
        return true;
    TRSTwainRunSettings& P = *grec.TWParams;
    TRSTWSourceCaps& C = P.Caps;
    // Compatibility mode negotiates nothing: the source keeps all its own settings and the run is
    // switched to file transfer.
    if (P.CompatibilityMode) {
        grec.TransferMode = TRSTwainTransferMode::tmFile;
        TwainLog(grec, "RSTW_SetCapabilities : end");
        return true;
    }
    // TWPT_RGB (2) is the highest type asked for, so a palette choice (3) is turned into RGB. This
    // changes the caller's parameters, not a copy.
    if (C.fPixelType.CurrentValue() > TWPT_RGB)
        C.fPixelType.SetCurrentValue(TWPT_RGB);
    Step(grec, "ICAP_PIXELTYPE");
    // PT is True when the source answered for the capability and did not refuse the last value
    // sent, including when the list had no change to send. Without it the buffered transfer is
    // ruled out below.
    const bool PT = SetIntegerAsUINT16Capability(grec, C.fPixelType, ICAP_PIXELTYPE);
    // In the standard the bit depths on offer depend on the pixel type, so this must follow it.
    if (!C.fBitDepth.Changed().Empty()) {
        Step(grec, "ICAP_BITDEPTH");
        SetIntegerAsUINT16Capability(grec, C.fBitDepth, ICAP_BITDEPTH);
    }
    Step(grec, "ICAP_UNITS");
    UnitsToInches(grec);
    // Only a True is sent; a False leaves the source's own setting as it is.
    if (C.fAutoBright) {
        Step(grec, "ICAP_AUTOBRIGHT");
        SetOnBoolCapability(grec, true, ICAP_AUTOBRIGHT);
    }
    if (!C.fBrightness.Changed().Empty()) {
        Step(grec, "ICAP_BRIGHTNESS");
        SetDoubleAsFIX32Capability(grec, C.fBrightness, ICAP_BRIGHTNESS);
    }
    if (P.UndefinedImageSize) {
        Step(grec, "ICAP_UNDEFINEDIMAGESIZE");
        SetOnBoolCapability(grec, true, ICAP_UNDEFINEDIMAGESIZE);
    }
    if (!C.fContrast.Changed().Empty()) {
        Step(grec, "ICAP_CONTRAST");
        SetDoubleAsFIX32Capability(grec, C.fContrast, ICAP_CONTRAST);
    }
    // The stored value is the standard's code plus one, with 0 meaning no filter support, so 1 is
    // sent as code 0.
    if (C.fFilter != 0) {
        Step(grec, "ICAP_FILTER");
        SetOneUINT16Capability(grec, static_cast<uint16_t>(C.fFilter - 1), ICAP_FILTER);
    }
    if (!C.fThreshold.Changed().Empty()) {
        Step(grec, "ICAP_THRESHOLD");
        SetDoubleAsFIX32Capability(grec, C.fThreshold, ICAP_THRESHOLD);
    }
    if (!C.fRotation.Changed().Empty()) {
        Step(grec, "ICAP_ROTATION");
        SetDoubleAsFIX32Capability(grec, C.fRotation, ICAP_ROTATION);
    }
    Step(grec, "ICAP_PIXELFLAVOR");
    SetOneUINT16Capability(grec, TWPF_CHOCOLATE, ICAP_PIXELFLAVOR);
    {
        TRSIntegerList flavor;
        // The flavour is read back because the request may be refused. If the source still reports
        // vanilla, the run is marked for inverting; without an answer it is not.
        grec.BWToInvert =
            GetUINT16asInteger(grec, flavor, ICAP_PIXELFLAVOR) && flavor.CurrentValue() == TWPF_VANILLA;
    }
    Step(grec, "ICAP_COMPRESSION");
    SetOneUINT16Capability(grec, TWCP_NONE, ICAP_COMPRESSION);
    if (!C.fXResolution.Changed().Empty()) {
        Step(grec, "ICAP_XRESOLUTION");
        SetDoubleAsFIX32Capability(grec, C.fXResolution, ICAP_XRESOLUTION);
    }
    if (!C.fYResolution.Changed().Empty()) {
        Step(grec, "ICAP_YRESOLUTION");
        SetDoubleAsFIX32Capability(grec, C.fYResolution, ICAP_YRESOLUTION);
    }
    if (!C.fXScaling.Changed().Empty()) {
        Step(grec, "ICAP_XSCALING");
        SetDoubleAsFIX32Capability(grec, C.fXScaling, ICAP_XSCALING);
    }
    if (!C.fYScaling.Changed().Empty()) {
        Step(grec, "ICAP_YSCALING");
        SetDoubleAsFIX32Capability(grec, C.fYScaling, ICAP_YSCALING);
    }
    // Strips are used only with chunky samples. For an RGB page from a source that reports planar,
    // chunky is asked for and the source's answer decides; for other pixel types the planar report
    // is ignored. Example: PT is True, the page is RGB, the source reports planar and refuses
    // chunky, so a buffered run falls back to native.
    bool chunky = PT;
    {
        TRSIntegerList planar;
        if (GetUINT16asInteger(grec, planar, ICAP_PLANARCHUNKY) && planar.CurrentValue() != TWPC_CHUNKY &&
            PT && C.fPixelType.CurrentValue() == TWPT_RGB) {
            TwainLog(grec, "TWPC_CHUNKY - ICAP_PLANARCHUNKY");
            chunky = SetOneUINT16Capability(grec, TWPC_CHUNKY, ICAP_PLANARCHUNKY);
        }
    }
    if (grec.TransferMode == TRSTwainTransferMode::tmBuffered && chunky) {
        TRSIntegerList mech;
        // The source must list memory transfer before it is asked for.
        if (!GetUINT16asInteger(grec, mech, ICAP_XFERMECH) || mech.IndexOf(TWSX_MEMORY) < 0) {
            grec.TransferMode = TRSTwainTransferMode::tmNative;
        } else {
            TwainLog(grec, "TWSX_MEMORY - ICAP_XFERMECH");
            TRSIntegerList again;
            // Acceptance alone is not enough: the mechanism is read back, and unless memory is now
            // current the run goes native, so that the engine does not ask for strips the source
            // is not set up to give.
            if (!SetOneUINT16Capability(grec, TWSX_MEMORY, ICAP_XFERMECH) ||
                !GetUINT16asInteger(grec, again, ICAP_XFERMECH) || again.CurrentValue() != TWSX_MEMORY)
                grec.TransferMode = TRSTwainTransferMode::tmNative;
        }
    } else if (grec.TransferMode != TRSTwainTransferMode::tmFile) {
        grec.TransferMode = TRSTwainTransferMode::tmNative;
    }
    Step(grec, "CAP_FEEDERENABLED");
    // Sent in both directions, unlike the switches in the table below, so a feeder left on in the
    // source is turned off when the settings say so.
    SetOnBoolCapability(grec, C.fFeederEnabled, CAP_FEEDERENABLED);
    // Switches sent only when on. One that is off is skipped, which leaves the source's own state
    // and does not turn it off.
    const std::pair<bool, std::pair<uint16_t, const char*>> automatic[] = {
        {C.fAutoFeed, {CAP_AUTOFEED, "CAP_AUTOFEED"}},
        {C.fAutoDeskew, {ICAP_AUTOMATICDESKEW, "ICAP_AUTOMATICDESKEW"}},
        {C.fAutoBorderDetection, {ICAP_AUTOMATICBORDERDETECTION, "ICAP_AUTOMATICBORDERDETECTION"}},
        {C.fAutoRotate, {ICAP_AUTOMATICROTATE, "ICAP_AUTOMATICROTATE"}},
    };
    for (const auto& [on, cap] : automatic) {
        if (!on)
            continue;
        Step(grec, cap.second);
        SetOnBoolCapability(grec, true, cap.first);
    }
    // -2 is the value TwainGetSourceCaps stores when the source gave no answer, so it means there
    // is nothing to send. The accepted image count uses the same mark, and highlight and shadow
    // use -1.
    if (C.fAutoDiscardBlankPages != -2) {
        Step(grec, "ICAP_AUTODISCARDBLANKPAGES");
        SetOneINT32Capability(grec, C.fAutoDiscardBlankPages, ICAP_AUTODISCARDBLANKPAGES);
    }
    if (C.fHighlight != -1) {
        Step(grec, "ICAP_HIGHLIGHT");
        SetOneDoubleAsFIX32Capability(grec, ICAP_HIGHLIGHT, C.fHighlight);
    }
    if (C.fShadow != -1) {
        Step(grec, "ICAP_SHADOW");
        SetOneDoubleAsFIX32Capability(grec, ICAP_SHADOW, C.fShadow);
    }
    Step(grec, "CAP_AUTOSCAN");
    SetOnBoolCapability(grec, C.fAutoScan, CAP_AUTOSCAN);
    if (C.fAcceptedImages != -2) {
        Step(grec, "CAP_XFERCOUNT");
        SetOneINT16Capability(grec, C.fAcceptedImages, CAP_XFERCOUNT);
    }
    if (!C.fStandardSize.Changed().Empty()) {
        Step(grec, "ICAP_SUPPORTEDSIZES");
        SetIntegerAsUINT16Capability(grec, C.fStandardSize, ICAP_SUPPORTEDSIZES);
    }
    if (!C.fOrientation.Changed().Empty()) {
        Step(grec, "ICAP_ORIENTATION");
        SetIntegerAsUINT16Capability(grec, C.fOrientation, ICAP_ORIENTATION);
    }
    Step(grec, "CAP_INDICATORS");
    SetOnBoolCapability(grec, C.fIndicators, CAP_INDICATORS);
    // Support is known only once TwainGetSourceCaps has read CAP_DUPLEX; until then the flag keeps
    // its initial False and the duplex setting is not sent.
    if (C.fDuplexSupported) {
        Step(grec, "CAP_DUPLEXENABLED");
        SetOnBoolCapability(grec, C.fDuplexEnabled, CAP_DUPLEXENABLED);
    }
    // Goes out after the page size and orientation, with its edges taken as inches because of the
    // UnitsToInches call above.
    if (C.fAcquireFrameEnabled) {
        Step(grec, "SETACQUIREFRAME");
        SetAcquireFrame(grec, C.fAcquireFrame.Left, C.fAcquireFrame.Top, C.fAcquireFrame.Right,
                        C.fAcquireFrame.Bottom);
    }
    TwainLog(grec, "RSTW_SetCapabilities : end");
    return true;
}

namespace {

// Opens the selected source for a short run; False after undoing what was opened.
bool OpenForShortRun(tgrec& grec) {
    // There is no window, so the record's own address serves as the handle. CloseShortRun passes
    // the same address when it closes the manager.
    const void* w = &grec;
    const bool release = GetGlobalSettings()->ReleaseTwainResources();
    const bool loaded = RSTW_LoadSourceManager(grec);
    const bool opened = loaded && RSTW_OpenSourceManager(grec, w);
    if (opened && RSTW_OpenSource(grec))
        return true;
    // Undone in reverse order and only as far as the run got: a source that did not open still
    // leaves an open manager to close and a loaded one to unload.
    if (opened)
        RSTW_CloseSourceManager(grec, w);
    if (loaded)
        RSTW_UnloadSourceManager(grec, release);
    return false;
}

// Pairs with a successful OpenForShortRun and must not follow a failed one, which has already
// cleaned up after itself. The global setting decides whether unloading also frees the source
// manager.
void CloseShortRun(tgrec& grec) {
    RSTW_CloseSource(grec);
    RSTW_CloseSourceManager(grec, &grec);
    RSTW_UnloadSourceManager(grec, GetGlobalSettings()->ReleaseTwainResources());
}

} // namespace

// Reads the selected source's capabilities into P.Caps during a short run in which nothing is
// scanned. False means that another run held the flag or the source did not open, and then no
// capability has been read. A capability the source does not answer gets a default and does not
// make the call fail.
bool TwainGetSourceCaps(TRSTwainRunSettings& P, bool SetFirst, TRSTwainShared* PTwainShared) {
    // Done before the flag is taken, since a listing that takes the one-run flag itself would fail
    // while this function held it.
    if (!P.SourceListValid)
        P.FillSourceList(PTwainShared);
    TRSInsideTwain inside;
    if (!inside.Held())
        return false;
    tgrec grec;
    InitTwainRecord(grec, &P, PTwainShared);
    // This is written to the caller's settings and stays there after the call.
    if (P.CompatibilityMode)
        P.FileTransfer = true;
    grec.TransferMode = P.FileTransfer       ? TRSTwainTransferMode::tmFile
                        : P.BufferedTransfer ? TRSTwainTransferMode::tmBuffered
                                             : TRSTwainTransferMode::tmNative;
    if (!OpenForShortRun(grec))
        return false;
    TRSTWSourceCaps& C = P.Caps;
    // The settings go first so that the values read below are those the source reports with them
    // applied.
    if (SetFirst)
        RSTW_SetCapabilities(grec);
    // The readers empty the change sets of the lists they fill, so the sets are saved here, after
    // the sending, and put back at the end.
    std::vector<TRSListChanges> noted;
    for (TRSList* l : C.ChangeLists())
        noted.push_back(l->Changed());
    if (!P.CompatibilityMode)
        UnitsToInches(grec);
    // A failed read can leave the items of an earlier source in the list, so it is emptied
    // explicitly. The two resolutions are the only capabilities also read in compatibility mode.
    if (!GetFix32asDouble(grec, C.fXResolution, ICAP_XRESOLUTION))
        C.fXResolution.Clear();
    if (!GetFix32asDouble(grec, C.fYResolution, ICAP_YRESOLUTION))
        C.fYResolution.Clear();
    if (!P.CompatibilityMode) {
        const auto list = [&](TRSDoubleList& L, uint16_t Cap, bool OneItem) {
            if (!GetFix32asDouble(grec, L, Cap)) {
                L.Clear();
                // Scaling falls back to the single factor 1.0, which is also made current; the
                // other lists stay empty.
                if (OneItem) {
                    L.Add(1.0);
                    L.SetCurrentValue(1.0);
                }
            }
        };
        // Without an answer a list is empty, or holds the one item Default.
        const auto ints = [&](TRSIntegerList& L, uint16_t Cap, int32_t Default) {
            if (!GetUINT16asInteger(grec, L, Cap)) {
                L.Clear();
                if (Default >= 0)
                    L.Add(Default);
            }
        };
        // The field's own type selects the reader, and what is left after bool, double and int32_t
        // is read as INT16. A field of another type would need its own branch here.
        const auto one = [&](auto& Field, uint16_t Cap, auto Default) {
            using T = std::decay_t<decltype(Field)>;
            bool ok = false;
            if constexpr (std::is_same_v<T, bool>) {
                ok = GetOneBool(grec, Field, Cap);
            } else if constexpr (std::is_same_v<T, double>) {
                ok = GetOneFIX32asDouble(grec, Field, Cap);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                ok = GetOneINT32(grec, Field, Cap);
            } else {
                ok = GetOneINT16(grec, Field, Cap);
            }
            if (!ok)
                Field = static_cast<T>(Default);
        };
        list(C.fXScaling, ICAP_XSCALING, true);
        list(C.fYScaling, ICAP_YSCALING, true);
        list(C.fContrast, ICAP_CONTRAST, false);
        list(C.fBrightness, ICAP_BRIGHTNESS, false);
        list(C.fThreshold, ICAP_THRESHOLD, false);
        list(C.fRotation, ICAP_ROTATION, false);
        ints(C.fPixelType, ICAP_PIXELTYPE, -1);
        ints(C.fBitDepth, ICAP_BITDEPTH, -1);
        one(C.fGamma, ICAP_GAMMA, 2.2);
        one(C.fPhysicalHeight, ICAP_PHYSICALHEIGHT, 0.0);
        one(C.fPhysicalWidth, ICAP_PHYSICALWIDTH, 0.0);
        one(C.fFeederEnabled, CAP_FEEDERENABLED, false);
        one(C.fAutoFeed, CAP_AUTOFEED, false);
        one(C.fAutoDeskew, ICAP_AUTOMATICDESKEW, false);
        one(C.fAutoBorderDetection, ICAP_AUTOMATICBORDERDETECTION, false);
        one(C.fAutoBright, ICAP_AUTOBRIGHT, false);
        one(C.fAutoRotate, ICAP_AUTOMATICROTATE, false);
        one(C.fAutoDiscardBlankPages, ICAP_AUTODISCARDBLANKPAGES, -2);
        uint16_t filter = 0;
        // Codes 0 to 8 are stored as 1 to 9. A higher code is treated like no answer and stored as
        // 0, so RSTW_SetCapabilities will not send it back.
        C.fFilter =
            GetOneUINT16(grec, filter, ICAP_FILTER) && filter <= 8 ? static_cast<uint8_t>(filter + 1) : 0;
        one(C.fHighlight, ICAP_HIGHLIGHT, -1.0);
        one(C.fShadow, ICAP_SHADOW, -1.0);
        one(C.fAutoScan, CAP_AUTOSCAN, false);
        one(C.fDeviceOnline, CAP_DEVICEONLINE, false);
        one(C.fAcceptedImages, CAP_XFERCOUNT, -2);
        one(C.fFeederLoaded, CAP_FEEDERLOADED, false);
        one(C.fPaperDetectable, CAP_PAPERDETECTABLE, false);
        one(C.fDuplexEnabled, CAP_DUPLEXENABLED, false);
        uint16_t duplex = 0;
        C.fDuplexSupported = GetOneUINT16(grec, duplex, CAP_DUPLEX) && duplex != TWDX_NONE;
        ints(C.fOrientation, ICAP_ORIENTATION, TWOR_ROT0);
        ints(C.fStandardSize, ICAP_SUPPORTEDSIZES, -1);
        one(C.fIndicators, CAP_INDICATORS, true);
        // Read only when a frame is in use; if the source does not answer, the frame set earlier
        // stays.
        if (C.fAcquireFrameEnabled)
            GetAcquireFrame(grec, C.fAcquireFrame);
    }
    const std::vector<TRSList*> lists = C.ChangeLists();
    // With SetFirst the user's changes are marked again, so a later run still sends them;
    // otherwise the values just read count as unchanged. This covers lists that were not read in
    // compatibility mode too. The sets are matched by position, so ChangeLists must give the same
    // order both times.
    for (size_t i = 0; i < lists.size(); ++i)
        lists[i]->SetChanged(SetFirst ? noted[i] : TRSListChanges{});
    CloseShortRun(grec);
    return true;
}

// Tells whether the selected source answers MSG_GET for Cap; the container it returns is dropped.
// False can also mean that the flag was held or the source did not open. The source list is filled
// before the flag is taken, as in TwainGetSourceCaps.
bool TwainQueryCapability(TRSTwainRunSettings& P, TRSTwainShared* PTwainShared, uint16_t Cap) {
    if (!P.SourceListValid)
        P.FillSourceList(PTwainShared);
    TRSInsideTwain inside;
    if (!inside.Held())
        return false;
    tgrec grec;
    InitTwainRecord(grec, &P, PTwainShared);
    if (!OpenForShortRun(grec))
        return false;
    TW_CAPABILITY c;
    const bool ok = GetCapability(grec, c, Cap);
    CloseShortRun(grec);
    return ok;
}

} // namespace rs
