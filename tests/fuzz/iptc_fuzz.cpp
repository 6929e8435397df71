// libFuzzer target for the metadata blocks of an image's parameters: arbitrary bytes are
// read as a standard IPTC block (bare or in a "Photoshop 3.0" block), as the stream forms of
// the IPTC list, the marker list and the DICOM tag list, as a Wang annotation block and as
// the components' own annotation block. What reads is written again and must read back the
// same; a stream form that does not read must raise the read error and change nothing.
//
// Build and run (from the repository root; the CMake build with RS_FUZZ=ON builds the
// target iptc_fuzz the same way):
//   F="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -Iio -Ibitmap
//     -Ifoundation -Iplatform"
//   clang++ $F -c tests/fuzz/iptc_fuzz.cpp io/rsmarkers.cpp io/rsannot.cpp io/rsdicomtags.cpp
//   clang++ -fsanitize=fuzzer,address,undefined *.o <rs_bitmap, rs_foundation and
//     rs_platform of a clang build> -lcrypto -lz -llcms2 -lcurl <the Qt 6 libraries>
//     -o /tmp/iptc_fuzz
//   mkdir -p /tmp/iptc_corpus && /tmp/iptc_fuzz -max_total_time=600 -rss_limit_mb=2048
//     /tmp/iptc_corpus tests/fuzz/corpus/iptc
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rsannot.h"
#include "rsdicomtags.h"
#include "rsmarkers.h"
#include "rsstreams.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

struct TItem {
    int32_t Record, DataSet;
    std::string Data;
    bool operator==(const TItem&) const = default;
};

std::vector<TItem> Items(const TRSIPTCInfoList& L) {
    std::vector<TItem> r;
    for (int32_t i = 0; i < L.Count(); ++i) {
        const uint8_t* d = L.GetItemData(i);
        r.push_back(
            {L.GetRecordNumber(i), L.GetDataSet(i),
             d ? std::string(reinterpret_cast<const char*>(d), static_cast<size_t>(L.GetItemLength(i)))
               : std::string()});
    }
    return r;
}

// What a standard block keeps of a list: no record version, no empty item, records in
// ascending order.
std::vector<TItem> Written(std::vector<TItem> Items) {
    std::erase_if(Items, [](const TItem& t) { return (t.Record == 2 && t.DataSet == 0) || t.Data.empty(); });
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TItem& a, const TItem& b) { return (a.Record & 0xFF) < (b.Record & 0xFF); });
    return Items;
}

void CheckBlockRoundTrip(const TRSIPTCInfoList& L, const std::vector<uint8_t>& Block) {
    TRSIPTCInfoList R;
    R.LoadFromStandardBuffer(Block);
    if (Written(Items(R)) != Written(Items(L)))
        Fail();
}

void IPTCBlock(const uint8_t* Data, size_t Size) {
    TRSIPTCInfoList L;
    const bool ok = L.LoadFromStandardBuffer(Data, static_cast<int32_t>(Size));
    if (ok != (L.Count() > 0) || L.UserChanged() != (Size == 0))
        Fail();
    for (int32_t i = 0; i < L.Count(); ++i)
        L.GetStrings(i);
    CheckBlockRoundTrip(L, L.SaveToStandardBuffer(true));
    CheckBlockRoundTrip(L, L.SaveToStandardBuffer(false));
    CheckBlockRoundTrip(L, L.ReplaceInStandardBuffer(Data, static_cast<int32_t>(Size)));
}

template <typename TList, typename TPicture>
void StreamForm(const uint8_t* Data, size_t Size, TPicture Picture) {
    TList L;
    TRSMemStream s(Data, static_cast<int64_t>(Size));
    try {
        L.LoadFromStream(s);
    } catch (const EReadError&) {
        if (!Picture(L).empty())
            Fail();
        return;
    }
    TMemoryStream out;
    L.SaveToStream(out);
    out.SetPosition(0);
    TList R;
    R.LoadFromStream(out);
    if (Picture(R) != Picture(L) || out.Position() != out.Size())
        Fail();
}

std::string MarkersPicture(TRSMarkerList& L) {
    std::string p;
    for (int32_t i = 0; i < L.Count(); ++i) {
        p += std::to_string(L.GetMarkerType(i)) + ":" + std::to_string(L.GetMarkerLength(i)) + ":";
        p.append(reinterpret_cast<const char*>(L.GetMarkerData(i)), L.GetMarkerLength(i));
    }
    return p;
}

std::string DicomPicture(const TRSDicomTags& L) {
    std::string p;
    for (int32_t i = 0; i < L.Count(); ++i) {
        const TRSDicomTag* t = L.GetTag(i);
        p += std::to_string(t->Group) + "," + std::to_string(t->Element) + ":" +
             std::to_string(static_cast<int>(t->DataType)) + ":" + L.GetTagString(i) + "[";
        for (const auto& item : t->Children)
            p += DicomPicture(*item);
        p += "]";
    }
    return p;
}

void Annotations(const uint8_t* Data, size_t Size) {
    TRSImagingAnnot A;
    A.LoadFromStandardBuffer(Data, static_cast<int32_t>(Size));
    const auto block = A.SaveToStandardBuffer();
    TRSImagingAnnot B;
    B.LoadFromStandardBuffer(block.data(), static_cast<int32_t>(block.size()));
    if (B.ObjectsCount() != A.ObjectsCount())
        Fail();
    for (int32_t i = 0; i < A.ObjectsCount(); ++i)
        if (B.GetObject(i)->points != A.GetObject(i)->points ||
            (B.GetObject(i)->image == nullptr) != (A.GetObject(i)->image == nullptr))
            Fail();

    TRSDiverezUzuvo D;
    D.LoadFromBuffer(Data, static_cast<int32_t>(Size));
    const auto own = D.SaveToBuffer();
    if (!D.IsEmpty() && (own.size() != Size || !std::equal(own.begin(), own.end(), Data)))
        Fail();
    TRSMemStream s(Data, static_cast<int64_t>(Size));
    try {
        D.LoadFromStream(s);
    } catch (const EReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > (1u << 20))
        return 0;
    IPTCBlock(Data, Size);
    StreamForm<TRSIPTCInfoList>(Data, Size, [](const TRSIPTCInfoList& L) {
        std::string p;
        for (const TItem& t : Items(L))
            p += std::to_string(t.Record) + ":" + std::to_string(t.DataSet) + ":" + t.Data + ";";
        return p;
    });
    StreamForm<TRSMarkerList>(Data, Size, [](TRSMarkerList& L) {
        const std::string before = MarkersPicture(L);
        L.Sort();
        return before.empty() ? before : MarkersPicture(L);
    });
    StreamForm<TRSDicomTags>(Data, Size, [](const TRSDicomTags& L) { return DicomPicture(L); });
    Annotations(Data, Size);
    return 0;
}
