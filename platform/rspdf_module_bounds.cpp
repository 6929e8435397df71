// What the PDF engine module reads of a document with qpdf before the renderer meets it: the
// page tree, walked once, and the declared sizes of the images a page may draw (see
// rspdf_module_bounds_p.h).
#include "rspdf_module_bounds_p.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// qpdf's own pointers are plain std::shared_ptr in this code.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace rs::pdfbounds {

namespace {

// A node's kids when it is a node of the tree (an array of kids), else a null object (a page).
QPDFObjectHandle KidsOf(QPDFObjectHandle Node) {
    QPDFObjectHandle kids = Node.getKey("/Kids");
    return kids.isArray() ? kids : QPDFObjectHandle::newNull();
}

// The object Handle stands for in a page reference: -1 for an object written inside another.
void RefOf(QPDFObjectHandle Handle, int32_t& Obj, int32_t& Gen) {
    const QPDFObjGen og = Handle.getObjGen();
    Obj = Handle.isIndirect() ? og.getObj() : -1;
    Gen = og.getGen();
}

} // namespace

TPageTree WalkPageTree(QPDF& Q, int64_t& Pages, std::vector<TPageRef>* Order) {
    Pages = -1;
    if (Order)
        Order->clear();
    QPDFObjectHandle root = Q.getRoot().getKey("/Pages");
    if (!root.isDictionary())
        return TPageTree::Sound;
    Pages = 0;
    // Every node is looked at once: a node named again (by its object number) ends the walk.
    // A node waiting to be walked carries the object whose resources it inherits. Kids are
    // read when their turn comes, not when their node names them, and each node walked is let
    // go: qpdf keeps every object it has read, and the kids of a node of 100,000 pages read
    // at once and kept cost 20 times the document's size.
    struct TNode {
        QPDFObjectHandle Node;
        int32_t ResObj, ResGen;
    };
    std::set<QPDFObjGen> seen;
    std::vector<TNode> todo{{root, 0, 0}};
    int64_t nodes = 0;
    while (!todo.empty()) {
        TNode at = std::move(todo.back());
        todo.pop_back();
        const bool indirect = at.Node.isIndirect();
        // A node walked before was a dictionary (it is null now that it is let go).
        if (indirect && seen.count(at.Node.getObjGen()) != 0)
            return TPageTree::NamedTwice;
        if (!at.Node.isDictionary())
            continue;
        if (indirect)
            seen.insert(at.Node.getObjGen());
        if (++nodes > kMaxPageTreeNodes)
            return TPageTree::TooLarge;
        if (Order && at.Node.hasKey("/Resources"))
            RefOf(at.Node, at.ResObj, at.ResGen);
        QPDFObjectHandle kids = KidsOf(at.Node);
        if (kids.isNull()) {
            ++Pages;
            if (Order) {
                TPageRef page;
                RefOf(at.Node, page.Obj, page.Gen);
                page.ResObj = at.ResObj;
                page.ResGen = at.ResGen;
                Order->push_back(page);
            }
        } else {
            const size_t first = todo.size();
            for (int32_t i = 0, n = kids.getArrayNItems(); i < n; ++i) {
                QPDFObjectHandle kid = kids.getArrayItem(i);
                if (kid.isIndirect() || kid.isDictionary())
                    todo.push_back({kid, at.ResObj, at.ResGen});
            }
            // The first kid is walked first (the engine numbers the pages in that order).
            std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(first), todo.end());
        }
        if (indirect)
            Q.replaceObject(at.Node.getObjGen(), QPDFObjectHandle::newNull());
    }
    return TPageTree::Sound;
}

namespace {

// Page Index of the tree, found through the nodes' counts (as the engine finds it), and the
// resources it has, its own or the nearest inherited from the tree; a null object when the
// tree does not lead to it.
QPDFObjectHandle FindPage(QPDF& Q, int32_t Index, QPDFObjectHandle& Resources) {
    QPDFObjectHandle node = Q.getRoot().getKey("/Pages");
    int64_t rest = Index;
    for (int32_t depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        if (node.hasKey("/Resources"))
            Resources = node.getKey("/Resources");
        QPDFObjectHandle kids = KidsOf(node);
        if (kids.isNull())
            return rest == 0 ? node : QPDFObjectHandle::newNull();
        bool down = false;
        for (int32_t i = 0, n = kids.getArrayNItems(); i < n && !down; ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                continue;
            int64_t count = 1;
            if (!KidsOf(kid).isNull()) {
                QPDFObjectHandle c = kid.getKey("/Count");
                count = c.isInteger() ? std::max<int64_t>(c.getIntValue(), 0) : 0;
            }
            if (rest < count) {
                node = kid;
                down = true;
            } else {
                rest -= count;
            }
        }
        if (!down)
            break;
    }
    return QPDFObjectHandle::newNull();
}

double DeclaredPixels(QPDFObjectHandle Dict) {
    QPDFObjectHandle w = Dict.getKey("/Width"), h = Dict.getKey("/Height");
    if (!w.isNumber() || !h.isNumber())
        return 0;
    return std::max(w.getNumericValue(), 0.0) * std::max(h.getNumericValue(), 0.0);
}

// The most decoded bytes of content read for one page: past them the engine, at its few
// million operators a second, is stopped by its time bound long before it gets there.
constexpr uint64_t kMaxContentBytes = uint64_t{256} << 20;

struct TContentOver : std::length_error {
    TContentOver() : std::length_error("the page's content is longer than is read") {}
};

// Reads a content stream as it is decoded, piece by piece, for the images written inline in it
// (BI, the image's dictionary, ID, its data, EI): the most pixels one declares (/W or /Width
// times /H or /Height). Strings and comments are passed over, so text never starts an image;
// an image's data end at the first EI standing alone, as the engine ends them.
class TInlineImageScan : public Pipeline {
  public:
    explicit TInlineImageScan(uint64_t& Budget) : Pipeline("rs inline images", nullptr), fBudget(Budget) {}

    void write(unsigned char const* Data, size_t Len) override {
        if (Len > fBudget) {
            fOver = true;
            throw TContentOver();
        }
        fBudget -= Len;
        for (size_t i = 0; i < Len; ++i)
            Step(Data[i]);
    }
    void finish() override { EndToken(); }
    double Largest() const { return fLargest; }
    bool Over() const { return fOver; }

  private:
    enum class TState : uint8_t { Content, String, Comment, Dictionary, Data };

    static bool IsSpace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
    static bool IsDelimiter(uint8_t c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

    void Step(uint8_t c) {
        switch (fState) {
        case TState::String:
            if (fEscape)
                fEscape = false;
            else if (c == '\\')
                fEscape = true;
            else if (c == '(')
                ++fDepth;
            else if (c == ')' && --fDepth == 0)
                fState = TState::Content;
            return;
        case TState::Comment:
            if (c == 10 || c == 13)
                fState = TState::Content;
            return;
        case TState::Data:
            // Whitespace, E, I, then whitespace or a delimiter (or the end).
            if (fDataMatch == 3 && (IsSpace(c) || IsDelimiter(c))) {
                fState = TState::Content;
                fDataMatch = 0;
                Content(c);
                return;
            }
            if (IsSpace(c))
                fDataMatch = 1;
            else if (c == 'E' && fDataMatch == 1)
                fDataMatch = 2;
            else if (c == 'I' && fDataMatch == 2)
                fDataMatch = 3;
            else
                fDataMatch = 0;
            return;
        case TState::Dictionary:
            if (fDict.size() >= kMaxDictionary) {
                // No dictionary of an image is this long: not an image after all.
                fState = TState::Content;
                fToken.clear();
                return;
            }
            fDict.push_back(static_cast<char>(c));
            if (IsSpace(c) || IsDelimiter(c)) {
                if (fToken == "ID" && IsSpace(c)) {
                    fDict.resize(fDict.size() - 3);
                    DictionaryRead();
                    fState = TState::Data;
                    fDataMatch = 0;
                }
                fToken.clear();
            } else if (fToken.size() < 8) {
                fToken.push_back(static_cast<char>(c));
            }
            return;
        case TState::Content:
            Content(c);
            return;
        }
    }

    void Content(uint8_t c) {
        if (IsSpace(c) || IsDelimiter(c)) {
            EndToken();
            fName = c == '/'; // the next token is a name (/BI is no operator)
            if (c == '(') {
                fState = TState::String;
                fDepth = 1;
                fEscape = false;
            } else if (c == '%') {
                fState = TState::Comment;
            }
            return;
        }
        // A token longer than any keyword is no keyword.
        if (fToken.size() < 8)
            fToken.push_back(static_cast<char>(c));
        else
            fToken = "########";
    }

    void EndToken() {
        if (fState == TState::Content && !fName && fToken == "BI") {
            fState = TState::Dictionary;
            fDict.clear();
        }
        fToken.clear();
    }

    // The width and height the dictionary declares.
    void DictionaryRead() {
        std::vector<std::string_view> tokens;
        const std::string_view d(fDict);
        size_t at = 0;
        while (at < d.size()) {
            const auto c = static_cast<uint8_t>(d[at]);
            if (IsSpace(c) || (IsDelimiter(c) && c != '/')) {
                ++at;
                continue;
            }
            size_t end = at + 1;
            while (end < d.size() && !IsSpace(static_cast<uint8_t>(d[end])) &&
                   !IsDelimiter(static_cast<uint8_t>(d[end])))
                ++end;
            tokens.push_back(d.substr(at, end - at));
            at = end;
        }
        double w = -1, h = -1;
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            double* side = tokens[i] == "/W" || tokens[i] == "/Width"    ? &w
                           : tokens[i] == "/H" || tokens[i] == "/Height" ? &h
                                                                         : nullptr;
            if (!side)
                continue;
            double v = 0;
            const std::string_view n = tokens[i + 1];
            const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
            if (r.ec == std::errc() && r.ptr == n.data() + n.size())
                *side = v;
        }
        if (w > 0 && h > 0)
            fLargest = std::max(fLargest, w * h);
    }

    static constexpr size_t kMaxDictionary = 4096;
    uint64_t& fBudget;
    TState fState = TState::Content;
    std::string fToken;
    std::string fDict;
    int32_t fDepth = 0;
    bool fEscape = false;
    bool fName = false;
    bool fOver = false;
    int32_t fDataMatch = 0;
    double fLargest = 0;
};

// The largest inline image of the content Stream, read once for each stream (Known).
double InlineImagesIn(QPDFObjectHandle Stream, std::map<std::pair<int32_t, int32_t>, double>& Known,
                      uint64_t& Budget) {
    if (!Stream.isStream())
        return 0;
    const QPDFObjGen og = Stream.getObjGen();
    const std::pair<int32_t, int32_t> key{og.getObj(), og.getGen()};
    if (const auto at = Known.find(key); at != Known.end())
        return at->second;
    TInlineImageScan scan(Budget);
    try {
        Stream.pipeStreamData(&scan, 0, qpdf_dl_generalized, true);
    } catch (...) {
        // Past the budget, or data that do not decode (the engine draws nothing of them
        // either): what was read counts.
    }
    // A reading cut by the budget is not remembered: another page's starts with its own.
    if (scan.Over())
        return scan.Largest();
    Known[key] = scan.Largest();
    return scan.Largest();
}

} // namespace

double TDeclaredImages::LargestInAnyObject() {
    if (fAnyObject >= -0.5)
        return fAnyObject;
    // A tree qpdf reads otherwise than the engine (a node whose dictionary is cut short, which
    // the engine takes as it stands): every image of the file and every image written inline
    // in any of its streams counts, as one of them may be the page's.
    double largest = 0;
    uint64_t budget = kMaxContentBytes;
    try {
        for (QPDFObjectHandle o : fQ.getAllObjects()) {
            if (!o.isStream())
                continue;
            QPDFObjectHandle dict = o.getDict();
            if (dict.getKey("/Subtype").isNameAndEquals("/Image"))
                largest = std::max(largest, DeclaredPixels(dict));
            else
                largest = std::max(largest, InlineImagesIn(o, fInline, budget));
        }
    } catch (...) {
        // What was read counts.
    }
    fAnyObject = largest;
    return largest;
}

double TDeclaredImages::LargestOfPage(int32_t Index) {
    QPDFObjectHandle resources = QPDFObjectHandle::newNull();
    QPDFObjectHandle page = QPDFObjectHandle::newNull();
    // A catalogue qpdf cannot find (a trailer the engine reads past) leads to no page either.
    try {
        if (!fOrder) {
            page = FindPage(fQ, Index, resources);
        } else if (Index >= 0 && static_cast<size_t>(Index) < fOrder->size()) {
            // The page and the node it takes its resources from are read alone, not the pages
            // before it; one written inside another object is found through the tree.
            const TPageRef& ref = (*fOrder)[static_cast<size_t>(Index)];
            if (ref.Obj < 0 || ref.ResObj < 0) {
                page = FindPage(fQ, Index, resources);
            } else {
                page = fQ.getObject(ref.Obj, ref.Gen);
                if (ref.ResObj > 0)
                    resources = fQ.getObject(ref.ResObj, ref.ResGen).getKey("/Resources");
            }
        }
    } catch (const std::exception&) {
        page = QPDFObjectHandle::newNull();
    }
    if (!page.isDictionary())
        return LargestInAnyObject();
    // Work: resources with the content drawn with them (a stream, an array of streams, or none).
    struct TWork {
        QPDFObjectHandle Resources;
        QPDFObjectHandle Content;
    };
    std::vector<TWork> todo{{resources, page.getKey("/Contents")}};
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray())
        for (int32_t i = 0, n = annots.getArrayNItems(); i < n; ++i) {
            QPDFObjectHandle annot = annots.getArrayItem(i);
            QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle::newNull();
            if (!ap.isDictionary())
                continue;
            // Each appearance is a form, or a dictionary of forms by state.
            for (const std::string& k : ap.getKeys()) {
                QPDFObjectHandle a = ap.getKey(k);
                std::vector<QPDFObjectHandle> forms;
                if (a.isStream())
                    forms.push_back(a);
                else if (a.isDictionary())
                    for (const std::string& state : a.getKeys())
                        forms.push_back(a.getKey(state));
                for (QPDFObjectHandle f : forms)
                    if (f.isStream())
                        todo.push_back({f.getDict().getKey("/Resources"), f});
            }
        }
    uint64_t budget = kMaxContentBytes;
    std::set<QPDFObjGen> seen;
    double largest = 0;
    for (size_t steps = 0; !todo.empty() && steps < 100000; ++steps) {
        const TWork work = todo.back();
        todo.pop_back();
        QPDFObjectHandle content = work.Content;
        if (content.isArray()) {
            for (int32_t i = 0, n = content.getArrayNItems(); i < n; ++i)
                largest = std::max(largest, InlineImagesIn(content.getArrayItem(i), fInline, budget));
        } else {
            largest = std::max(largest, InlineImagesIn(content, fInline, budget));
        }
        QPDFObjectHandle res = work.Resources;
        if (!res.isDictionary())
            continue;
        for (const char* kind : {"/XObject", "/Pattern"}) {
            QPDFObjectHandle d = res.getKey(kind);
            if (!d.isDictionary())
                continue;
            for (const std::string& key : d.getKeys()) {
                QPDFObjectHandle x = d.getKey(key);
                if (!x.isStream() || (x.isIndirect() && !seen.insert(x.getObjGen()).second))
                    continue;
                QPDFObjectHandle dict = x.getDict();
                if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
                    largest = std::max(largest, DeclaredPixels(dict));
                    for (const char* mask : {"/SMask", "/Mask"})
                        if (QPDFObjectHandle m = dict.getKey(mask); m.isStream())
                            largest = std::max(largest, DeclaredPixels(m.getDict()));
                } else {
                    // A form or a tiling pattern: its own resources and its content.
                    todo.push_back({dict.getKey("/Resources"), x});
                }
            }
        }
        // Type 3 fonts draw each glyph with a content stream of its own, over the font's
        // resources (or, without them, those read here already).
        QPDFObjectHandle fonts = res.getKey("/Font");
        if (!fonts.isDictionary())
            continue;
        for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle font = fonts.getKey(key);
            if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3") ||
                (font.isIndirect() && !seen.insert(font.getObjGen()).second))
                continue;
            QPDFObjectHandle own = font.getKey("/Resources");
            if (own.isDictionary())
                todo.push_back({own, QPDFObjectHandle::newNull()});
            QPDFObjectHandle procs = font.getKey("/CharProcs");
            if (procs.isDictionary())
                for (const std::string& glyph : procs.getKeys())
                    largest = std::max(largest, InlineImagesIn(procs.getKey(glyph), fInline, budget));
        }
    }
    return largest;
}

} // namespace rs::pdfbounds
