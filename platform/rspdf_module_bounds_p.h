#pragma once
// What a PDF module reads of a document before the renderer meets it: the page tree, walked
// once with every node counted, and the declared sizes of the images a page may draw. Both PDF
// modules compile it, each over its own reading of the objects (rspdf.so over qpdf's,
// rspdfpage.so over the engine's own); the readers' types stay in the modules' .cpp files.
//
// A reading of the objects (TObjects below) is a type with:
//   THandle                          a copyable handle of one object, its reference resolved
//   THandle PagesRoot()              the catalogue's /Pages (of any type; null without one)
//   THandle Key(const THandle& D, const char* Name)  entry Name (no slash) of a dictionary,
//                                    or of a stream's dictionary; null when absent
//   bool Has(const THandle& D, const char* Name)
//   bool IsDict(h), IsArray(h), IsStream(h)  (a stream is no dictionary)
//   int32_t Count(const THandle& A), THandle Item(const THandle& A, int32_t I)
//   bool LeafUnread(const THandle& A, int32_t I, TObjectId& Id)  whether item I of A names (as
//                                    Id) a dictionary without /Kids, told without reading it
//                                    (PlainLeafAt); false whenever the reading cannot tell
//   bool Id(const THandle& H, TObjectId& Id)  the object and generation H was named by
//   bool Number(h, double&), bool Integer(h, int64_t&), bool NameIs(h, const char* Name)
//   void EachValue(const THandle& D, F&& Proc)  Proc(THandle) for every entry of D
//   void Decode(const THandle& Stream, TInlineImageScan& Scan)  the stream's decoded bytes
//                                    to Scan.Write, then Scan.Finish; may throw
//   uint64_t StoredBytes(const THandle& Stream)  the bytes the stream holds before its filters
//   THandle Object(const TObjectId& Id)  the object Id names
//   void EachObject(F&& Proc)        Proc(THandle) for every object of the file
//   void Release(const THandle& H)   lets go of the object H was named by, once walked (a
//                                    reading that keeps nothing it has read does nothing)
//   THandle Null()
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rsprocessordeadline.h"

namespace rs::pdfbounds {

// The most nodes (page-tree nodes and pages) a page tree may hold: far past any document, and
// each node is an object of its own, so the file's size bounds them long before.
inline constexpr int64_t kMaxPageTreeNodes = int64_t{1} << 22;

// The most decoded bytes of content read for one page: past them the engine, at its few
// million operators a second, is stopped by its time bound long before it gets there.
inline constexpr uint64_t kMaxContentBytes = uint64_t{256} << 20;

// A stream may decode to max(kLeastDecodeLimit, kDecodeRatio x its stored bytes), what a reader
// of an input that size may commit at most; past it the stream is no page's content but a
// decompression bomb (2 GiB of zeros behind two Flate filters is 4 KB), and it counts as over
// the pixel budget: the scan stops there, and the engine, which would lex a run of whitespace
// that long as one token without asking its abort check, never meets it.
inline constexpr uint64_t kLeastDecodeLimit = uint64_t{64} << 20;
inline constexpr uint64_t kDecodeRatio = 1024;

inline uint64_t DecodeLimit(uint64_t Stored) {
    if (Stored >= std::numeric_limits<uint64_t>::max() / kDecodeRatio)
        return std::numeric_limits<uint64_t>::max();
    return std::max(kLeastDecodeLimit, Stored * kDecodeRatio);
}

// The engine asks its abort check once every kOperatorsPerCheck operators of a content, and
// lexes everything between (operands, strings, comments, whitespace) without asking: a run of
// 60 MB of zeros from a few KB of compressed data is one token of whitespace to it.
inline constexpr int32_t kOperatorsPerCheck = 11;

// The bytes of content the engine lexes in a second, at least: measured at 150 million a
// second (whitespace behind one and two Flate filters, a release build of the engine on a
// machine at a load of 18 on 8 cores), taken lower for slower machines.
inline constexpr double kLexedBytesPerSecond = 100e6;

// Whether a run of Run bytes the engine lexes without asking its abort check takes longer than
// a drawing of Pixels pixels may run (TProcessorDeadline, without the slack of an instrumented
// build of ours: the engine is no part of it): such a page cannot be stopped in time.
inline bool RunPastTime(uint64_t Run, double Pixels) {
    return static_cast<double>(Run) >
           kLexedBytesPerSecond * TProcessorDeadline::BoundSeconds(std::max(Pixels, 0.0));
}

enum class TPageTree : uint8_t {
    Sound,      // every node named once, within kMaxPageTreeNodes
    NamedTwice, // a node named again: a loop, or a page (or subtree) in two places
    TooLarge    // more nodes than kMaxPageTreeNodes
};

// An object's number and generation.
using TObjectId = std::pair<int32_t, int32_t>;

struct TContentOver : std::length_error {
    TContentOver() : std::length_error("the page's content is longer than is read") {}
};

// Reads a content stream as it is decoded, piece by piece, for the images written inline in it
// (BI, the image's dictionary, ID, its data, EI): the most pixels one declares (/W or /Width
// times /H or /Height). Strings and comments are passed over, so text never starts an image;
// an image's data end at the first EI standing alone, as the engine ends them.
class TInlineImageScan {
  public:
    // Stored, when given, tells the bytes the stream holds as stored, asked for only once the
    // stream has decoded past kLeastDecodeLimit: the scan then stops at DecodeLimit of them.
    explicit TInlineImageScan(uint64_t& Budget, std::function<uint64_t()> Stored = {})
        : fBudget(Budget), fStored(std::move(Stored)),
          fLimit(fStored ? kLeastDecodeLimit : std::numeric_limits<uint64_t>::max()) {}

    // Past the budget, or past the stream's decode limit: throws TContentOver (Over() answers
    // true from then on; PastDecodeLimit() too in the second case).
    void Write(const uint8_t* Data, size_t Len);
    void Finish();
    double Largest() const { return fLargest; }
    // The most bytes the engine lexes between two of its abort checks (any kOperatorsPerCheck
    // operators in a row with what comes before them): the stretch from the end of an operator
    // to the end of the kOperatorsPerCheck-th after it, or to the end of the data. An inline
    // image's data are read by its operator, as its pixels, and do not count.
    uint64_t LongestRun() const { return std::max(fLongestRun, fWritten - fSkipped - fEnds[fEndAt]); }
    bool Over() const { return fOver; }
    bool PastDecodeLimit() const { return fPastLimit; }

  private:
    enum class TState : uint8_t { Content, String, Comment, Dictionary, Data };

    void Step(uint8_t c);
    void Content(uint8_t c);
    void EndToken();
    void DictionaryRead();
    // An operator ended at byte fAt.
    void OperatorEnded();

    static constexpr size_t kMaxDictionary = 4096;
    uint64_t& fBudget;
    std::function<uint64_t()> fStored; // asked once, at the least limit
    uint64_t fLimit;
    uint64_t fWritten = 0;
    bool fPastLimit = false;
    TState fState = TState::Content;
    // The content's token so far: its first two bytes and its length (3: longer than BI). The
    // content is read byte by byte, most of a page's time in this scan, so no string grows.
    uint8_t fContentToken[2] = {0, 0};
    uint8_t fContentTokenLen = 0;
    std::string fToken; // in an image's dictionary
    std::string fDict;
    int32_t fDepth = 0;
    bool fEscape = false;
    bool fName = false;
    bool fOver = false;
    int32_t fDataMatch = 0;
    double fLargest = 0;
    uint64_t fAt = 0;      // the place of the byte read, image data left out
    uint64_t fSkipped = 0; // image data read so far
    uint64_t fEnds[kOperatorsPerCheck] = {};
    int32_t fEndAt = 0; // the oldest of fEnds
    uint64_t fLongestRun = 0;
};

// The most pixels (width x height) any image declares in a document's bytes as they stand,
// read without its objects: the images written inline in every stream's data (as stored, and
// decoded when it is zlib data) and the /Width and /Height of every dictionary outside a
// stream's data. For a reading of the objects other than the engine's own that finds the
// document damaged, or cannot read it: the engine may read a damaged document otherwise (an
// object one takes for a dictionary the other takes for a stream, objects found past a trailer
// one gives up on), and any image the bytes hold may then be the page's. Past
// kMaxContentBytes of stream data read, infinity (a document too large to check so).
double LargestImageInBytes(const uint8_t* Data, size_t Size);

// Whether the bytes at Offset of a document start object Id: "N G obj" (after whitespace). A
// table entry whose object does not stand there makes the engine rebuild its table when it
// first reads that object, whenever that is (while drawing: after the checks read the objects).
bool ObjectStartsAt(const uint8_t* Data, size_t Size, uint64_t Offset, const TObjectId& Id);

// Whether the bytes at Offset of a document hold object Id as a dictionary of plain tokens with
// no /Kids, told without the engine's parser: "N G obj", a dictionary of names, numbers,
// references, arrays and dictionaries, then endobj. A page-tree leaf so written is counted
// without being read; anything else (strings, comments, escaped names, any name starting with K,
// a stream, another object where this one should stand) answers false, and the object is read.
bool PlainLeafAt(const uint8_t* Data, size_t Size, uint64_t Offset, const TObjectId& Id);

namespace walk {

// A node's kids when it is a node of the tree (an array of kids), else a null object (a page).
template <class TObjects>
typename TObjects::THandle KidsOf(TObjects& O, const typename TObjects::THandle& Node) {
    auto kids = O.Key(Node, "Kids");
    return O.IsArray(kids) ? kids : O.Null();
}

template <class TObjects> double DeclaredPixels(TObjects& O, const typename TObjects::THandle& Dict) {
    double w = 0, h = 0;
    if (!O.Number(O.Key(Dict, "Width"), w) || !O.Number(O.Key(Dict, "Height"), h))
        return 0;
    return std::max(w, 0.0) * std::max(h, 0.0);
}

} // namespace walk

// A page as the walk of the tree found it: its object, and the object whose /Resources it
// draws with when it has none of its own (the page itself when the walk read them there, else
// the nearest node above it that has them). A first number of -1 is an object written inside
// another (no object of its own to read again); Resources {0, 0} is none.
struct TPageRef {
    TObjectId Page{-1, 0};
    TObjectId Resources{0, 0};
};

// Walks the page tree from the catalogue's /Pages, each node once; Pages receives the count of
// pages it leads to (-1 without a tree), Order (when given) the pages in the order the engine
// numbers them, the kids of each node in turn, depth first. Kids that are no dictionary are
// passed over (the engine passes them over too). Each kid is read when its turn comes, not when
// its node names it, and each node walked is let go (O.Release: a reading that keeps every
// object it has read drops it, so the walk holds the nodes on the way down, not the whole
// tree; such a reading is spent by the walk). A kid the reading tells for a page without
// reading it (O.LeafUnread) is counted by its number alone: most of a large document's objects
// are its pages, and reading each cost most of the walk. Throws what the reading throws for a
// document it cannot read.
template <class TObjects>
TPageTree WalkPageTree(TObjects& O, int64_t& Pages, std::vector<TPageRef>* Order = nullptr) {
    using THandle = typename TObjects::THandle;
    Pages = -1;
    if (Order)
        Order->clear();
    THandle node = O.PagesRoot();
    if (!O.IsDict(node))
        return TPageTree::Sound;
    Pages = 0;
    // A node whose kids are being walked: its kids, the next one's place, and the object whose
    // resources its pages inherit.
    struct TLevel {
        THandle Kids;
        int32_t Next, Count;
        TObjectId Resources;
    };
    std::vector<TLevel> levels;
    // Every node is looked at once: a node named again (by its object number) ends the walk.
    std::set<TObjectId> seen;
    TObjectId resources{0, 0};
    int64_t nodes = 0;
    for (;;) {
        TObjectId id;
        const bool named = O.Id(node, id);
        if (named)
            seen.insert(id);
        if (++nodes > kMaxPageTreeNodes)
            return TPageTree::TooLarge;
        if (O.Has(node, "Resources"))
            resources = named ? id : TObjectId{-1, 0};
        THandle kids = walk::KidsOf(O, node);
        if (!O.IsArray(kids)) {
            ++Pages;
            if (Order)
                Order->push_back({named ? id : TObjectId{-1, 0}, resources});
        } else {
            const int32_t n = O.Count(kids);
            levels.push_back({std::move(kids), 0, n, resources});
        }
        if (named)
            O.Release(node);
        // The next kid in turn: the first kid not walked of the deepest node.
        bool found = false;
        while (!found && !levels.empty()) {
            TLevel& at = levels.back();
            if (at.Next >= at.Count) {
                levels.pop_back();
                continue;
            }
            const int32_t i = at.Next++;
            if (O.LeafUnread(at.Kids, i, id)) {
                if (!seen.insert(id).second)
                    return TPageTree::NamedTwice;
                if (++nodes > kMaxPageTreeNodes)
                    return TPageTree::TooLarge;
                ++Pages;
                // Its own resources, if any, are found when the page is read.
                if (Order)
                    Order->push_back({id, at.Resources});
                continue;
            }
            node = O.Item(at.Kids, i);
            resources = at.Resources;
            // A node walked before was a dictionary (it may read as null now that it is let go).
            if (O.Id(node, id) && seen.count(id) != 0)
                return TPageTree::NamedTwice;
            found = O.IsDict(node);
        }
        if (!found)
            return TPageTree::Sound;
    }
}

// The declared sizes of the images the pages of one document draw, read once for each content
// stream (a form or glyph several pages use is read once).
template <class TObjects> class TDeclaredImages {
  public:
    using THandle = typename TObjects::THandle;

    // Order: the pages found by WalkPageTree, whose objects are read alone (a page is found
    // without reading every page before it, however the nodes' counts lie); without them a page
    // is found through the nodes' counts.
    explicit TDeclaredImages(TObjects& O, const std::vector<TPageRef>* Order = nullptr)
        : fO(O), fOrder(Order) {}

    // The most pixels (width x height as declared) one image page Index may draw: the images
    // in its resources, own or inherited, in the forms, patterns and Type 3 glyphs they hold to
    // any depth, the images' masks, the appearances of its annotations, and the images written
    // inline in all their content streams. When the tree does not lead to the page (a tree
    // damaged otherwise for this reading than for the engine), the most any image of the file
    // declares.
    //
    // Run, when given, receives the most bytes the engine lexes on the page without asking its
    // abort check (TInlineImageScan::LongestRun of its content streams; the streams of an array,
    // which the engine reads as one, add up); 0 for a page the tree does not lead to.
    double LargestOfPage(int32_t Index, uint64_t* Run = nullptr) {
        if (Run)
            *Run = 0;
        THandle resources = fO.Null();
        THandle page = fO.Null();
        // A catalogue the reading cannot find (a trailer the engine reads past) leads to no page.
        try {
            if (!fOrder) {
                page = FindPage(Index, resources);
            } else if (Index >= 0 && static_cast<size_t>(Index) < fOrder->size()) {
                // The page and the node it takes its resources from are read alone; one written
                // inside another object is found through the tree.
                const TPageRef& ref = (*fOrder)[static_cast<size_t>(Index)];
                if (ref.Page.first < 0 || ref.Resources.first < 0) {
                    page = FindPage(Index, resources);
                } else {
                    page = fO.Object(ref.Page);
                    if (fO.IsDict(fO.Key(page, "Resources")))
                        resources = fO.Key(page, "Resources");
                    else if (ref.Resources.first > 0)
                        resources = fO.Key(fO.Object(ref.Resources), "Resources");
                }
            }
        } catch (const std::exception&) {
            page = fO.Null();
        }
        if (!fO.IsDict(page))
            return LargestInAnyObject();
        // Work: resources with the content drawn with them (a stream, an array of streams, or
        // none).
        struct TWork {
            THandle Resources;
            THandle Content;
        };
        std::vector<TWork> todo{{resources, fO.Key(page, "Contents")}};
        const THandle annots = fO.Key(page, "Annots");
        if (fO.IsArray(annots))
            for (int32_t i = 0, n = fO.Count(annots); i < n; ++i) {
                const THandle annot = fO.Item(annots, i);
                const THandle ap = fO.IsDict(annot) ? fO.Key(annot, "AP") : fO.Null();
                if (!fO.IsDict(ap))
                    continue;
                // Each appearance is a form, or a dictionary of forms by state.
                fO.EachValue(ap, [&](const THandle& a) {
                    std::vector<THandle> forms;
                    if (fO.IsStream(a))
                        forms.push_back(a);
                    else if (fO.IsDict(a))
                        fO.EachValue(a, [&](const THandle& state) { forms.push_back(state); });
                    for (const THandle& f : forms)
                        if (fO.IsStream(f))
                            todo.push_back({fO.Key(f, "Resources"), f});
                });
            }
        uint64_t budget = kMaxContentBytes;
        std::set<TObjectId> seen;
        TObjectId id;
        // An object seen before (by its number) is passed over.
        const auto again = [&](const THandle& H) { return fO.Id(H, id) && !seen.insert(id).second; };
        double largest = 0;
        // Past any budget (a stream past its decode limit), nothing more is read.
        constexpr double kPast = std::numeric_limits<double>::infinity();
        for (size_t steps = 0; !todo.empty() && steps < 100000 && largest < kPast; ++steps) {
            const TWork work = todo.back();
            todo.pop_back();
            const THandle& content = work.Content;
            uint64_t run = 0;
            if (fO.IsArray(content)) {
                for (int32_t i = 0, n = fO.Count(content); i < n; ++i) {
                    uint64_t one = 0;
                    largest = std::max(largest, InlineImagesIn(fO.Item(content, i), budget, &one));
                    run += one;
                }
            } else {
                largest = std::max(largest, InlineImagesIn(content, budget, &run));
            }
            if (Run)
                *Run = std::max(*Run, run);
            const THandle& res = work.Resources;
            if (!fO.IsDict(res))
                continue;
            for (const char* kind : {"XObject", "Pattern"}) {
                const THandle d = fO.Key(res, kind);
                if (!fO.IsDict(d))
                    continue;
                fO.EachValue(d, [&](const THandle& x) {
                    if (!fO.IsStream(x) || again(x))
                        return;
                    if (fO.NameIs(fO.Key(x, "Subtype"), "Image")) {
                        largest = std::max(largest, walk::DeclaredPixels(fO, x));
                        for (const char* mask : {"SMask", "Mask"})
                            if (const THandle m = fO.Key(x, mask); fO.IsStream(m))
                                largest = std::max(largest, walk::DeclaredPixels(fO, m));
                    } else {
                        // A form or a tiling pattern: its own resources and its content.
                        todo.push_back({fO.Key(x, "Resources"), x});
                    }
                });
            }
            // Type 3 fonts draw each glyph with a content stream of its own, over the font's
            // resources (or, without them, those read here already).
            const THandle fonts = fO.Key(res, "Font");
            if (!fO.IsDict(fonts))
                continue;
            fO.EachValue(fonts, [&](const THandle& font) {
                if (!fO.IsDict(font) || !fO.NameIs(fO.Key(font, "Subtype"), "Type3") || again(font))
                    return;
                const THandle own = fO.Key(font, "Resources");
                if (fO.IsDict(own))
                    todo.push_back({own, fO.Null()});
                const THandle procs = fO.Key(font, "CharProcs");
                if (fO.IsDict(procs))
                    fO.EachValue(procs, [&](const THandle& glyph) {
                        uint64_t run = 0;
                        largest = std::max(largest, InlineImagesIn(glyph, budget, &run));
                        if (Run)
                            *Run = std::max(*Run, run);
                    });
            });
        }
        return largest;
    }

  private:
    // The most pixels any image of the file declares, in its dictionary or inline in a stream
    // (read once): every one counts, as any may be the page's.
    double LargestInAnyObject() {
        if (fAnyObject >= -0.5)
            return fAnyObject;
        double largest = 0;
        uint64_t budget = kMaxContentBytes;
        try {
            fO.EachObject([&](const THandle& o) {
                // Past any budget already (a stream past its decode limit): nothing more to read.
                if (!fO.IsStream(o) || largest == std::numeric_limits<double>::infinity())
                    return;
                if (fO.NameIs(fO.Key(o, "Subtype"), "Image"))
                    largest = std::max(largest, walk::DeclaredPixels(fO, o));
                else
                    largest = std::max(largest, InlineImagesIn(o, budget));
            });
        } catch (...) {
            // What was read counts.
        }
        fAnyObject = largest;
        return largest;
    }

    // Page Index of the tree, found through the nodes' counts (as the engine finds it), and the
    // resources it has, its own or the nearest inherited from the tree; a null object when the
    // tree does not lead to it.
    THandle FindPage(int32_t Index, THandle& Resources) {
        THandle node = fO.PagesRoot();
        int64_t rest = Index;
        for (int32_t depth = 0; depth < 64 && fO.IsDict(node); ++depth) {
            if (fO.Has(node, "Resources"))
                Resources = fO.Key(node, "Resources");
            const THandle kids = walk::KidsOf(fO, node);
            if (!fO.IsArray(kids))
                return rest == 0 ? node : fO.Null();
            bool down = false;
            for (int32_t i = 0, n = fO.Count(kids); i < n && !down; ++i) {
                THandle kid = fO.Item(kids, i);
                if (!fO.IsDict(kid))
                    continue;
                int64_t count = 1;
                if (fO.IsArray(walk::KidsOf(fO, kid))) {
                    int64_t c = 0;
                    count = fO.Integer(fO.Key(kid, "Count"), c) ? std::max<int64_t>(c, 0) : 0;
                }
                if (rest < count) {
                    node = std::move(kid);
                    down = true;
                } else {
                    rest -= count;
                }
            }
            if (!down)
                break;
        }
        return fO.Null();
    }

    // The largest inline image of the content Stream, read once for each stream; Run (when
    // given) receives its longest run without an abort check.
    double InlineImagesIn(const THandle& Stream, uint64_t& Budget, uint64_t* Run = nullptr) {
        if (!fO.IsStream(Stream))
            return 0;
        TObjectId key;
        const bool named = fO.Id(Stream, key);
        if (named)
            if (const auto at = fInline.find(key); at != fInline.end()) {
                if (Run)
                    *Run = at->second.Run;
                return at->second.Largest;
            }
        TInlineImageScan scan(Budget, [&] { return fO.StoredBytes(Stream); });
        try {
            fO.Decode(Stream, scan);
        } catch (...) {
            // Past the budget, or data that do not decode (the engine draws nothing of them
            // either): what was read counts.
        }
        // A stream that decodes past its limit counts as over any pixel budget.
        const double largest =
            scan.PastDecodeLimit() ? std::numeric_limits<double>::infinity() : scan.Largest();
        if (Run)
            *Run = scan.LongestRun();
        // A reading cut by the budget is not remembered: another page's starts with its own.
        if ((!scan.Over() || scan.PastDecodeLimit()) && named)
            fInline[key] = {largest, scan.LongestRun()};
        return largest;
    }

    TObjects& fO;
    const std::vector<TPageRef>* fOrder;
    double fAnyObject = -1; // -1: not read yet
    // What was read of each content stream so far: its largest inline image, its longest run.
    struct TStreamRead {
        double Largest = 0;
        uint64_t Run = 0;
    };
    std::map<TObjectId, TStreamRead> fInline;
};

// The declared images of one document's pages against its pixel budget, each page read at its
// first drawing; the reading of the objects is made at the first page that needs it.
template <class TObjects> class TPageImageBounds {
  public:
    // The most pixels (width x height as declared) one image a page draws may have.
    int64_t PixelBudget = int64_t{1} << 28;
    // The pages in the engine's order as WalkPageTree found them at the opening (empty when the
    // walk did not end: pages are then found through the tree).
    std::vector<TPageRef> Order;

    // Whether any image the document's bytes declare, read as they stand (LargestImageInBytes,
    // read once), is past the budget: for a document the engine may read otherwise than the
    // objects the page check walked.
    bool BytesOverBudget(const uint8_t* Data, size_t Size) {
        if (fLargestInBytes < 0)
            fLargestInBytes = LargestImageInBytes(Data, Size);
        return fLargestInBytes > static_cast<double>(PixelBudget);
    }

    // Forgets what was read of the pages and the reading itself (the objects it read are no
    // longer the document's: the engine rebuilt its table); Order stays the caller's.
    void Forget() {
        fTried = false;
        fImages.reset();
        fObjects.reset();
        fLargest.clear();
        fRuns.clear();
        fLargestInBytes = -1;
    }

    // Whether page Index, as OverBudget read it, holds a run of content the engine lexes
    // without asking its abort check for longer than a drawing of Pixels may take
    // (RunPastTime); false for a page not read.
    bool RunPastTime(int32_t Index, double Pixels) const {
        const auto run = fRuns.find(Index);
        return run != fRuns.end() && pdfbounds::RunPastTime(run->second, Pixels);
    }

    // Whether page Index draws an image past the budget. Make() gives the reading of the
    // objects (a unique_ptr; null, or a throw, when the document cannot be read so): a page
    // whose images cannot be read is drawn as it stands.
    template <class FMake> bool OverBudget(int32_t Index, FMake&& Make) {
        const auto known = fLargest.find(Index);
        if (known != fLargest.end())
            return known->second > static_cast<double>(PixelBudget);
        double largest = -1;
        uint64_t run = 0;
        try {
            if (!fTried) {
                fTried = true;
                fObjects = Make();
                if (fObjects)
                    fImages = std::make_unique<TDeclaredImages<TObjects>>(*fObjects,
                                                                          Order.empty() ? nullptr : &Order);
            }
            if (fImages)
                largest = fImages->LargestOfPage(Index, &run);
        } catch (...) {
            largest = -1;
        }
        fLargest[Index] = largest;
        fRuns[Index] = run;
        return largest > static_cast<double>(PixelBudget);
    }

  private:
    bool fTried = false;
    double fLargestInBytes = -1; // BytesOverBudget's reading, -1 before it
    std::unique_ptr<TObjects> fObjects;
    std::unique_ptr<TDeclaredImages<TObjects>> fImages; // over fObjects
    std::map<int32_t, double> fLargest;
    std::map<int32_t, uint64_t> fRuns; // the longest run of each page read
};

// The time one rendering may take (TProcessorDeadline): the engine reads the page's content and
// sets up its fonts whatever the size drawn, and a page of an ordinary document draws in a small
// part of it. A page whose content runs longer (millions of operators from a small compressed
// stream) is stopped by the engine's abort check, which it asks every few operators, and fails.
using TRenderDeadline = TProcessorDeadline;

// The engine's drawing (SrcWidth x SrcHeight, SrcBpp bytes a pixel: 4 as B, G, R, A or 3 as B,
// G, R) into the caller's Width x Height rows of Bpp bytes (4 or 3) Stride apart: cut where it
// is larger, padded with Paper (0xAARRGGBB) where it is smaller; from 3 bytes to 4 the alpha is
// opaque.
inline void CopyDrawnRows(const uint8_t* Src, ptrdiff_t SrcStride, int32_t SrcBpp, int32_t SrcWidth,
                          int32_t SrcHeight, uint8_t* Dst, ptrdiff_t Stride, int32_t Bpp, int32_t Width,
                          int32_t Height, uint32_t Paper) {
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = Dst + y * Stride;
        const int32_t n = y < SrcHeight ? std::min(Width, SrcWidth) : 0;
        const uint8_t* s = Src + y * SrcStride;
        if (SrcBpp == Bpp) {
            if (n > 0)
                std::memcpy(row, s, static_cast<size_t>(n) * static_cast<size_t>(Bpp));
        } else {
            for (int32_t x = 0; x < n; ++x, s += SrcBpp) {
                uint8_t* d = row + x * Bpp;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (Bpp == 4)
                    d[3] = 0xFF;
            }
        }
        for (int32_t x = n; x < Width; ++x)
            std::memcpy(row + x * Bpp, &Paper, static_cast<size_t>(Bpp));
    }
}

} // namespace rs::pdfbounds
