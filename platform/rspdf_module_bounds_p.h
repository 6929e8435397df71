#pragma once
// What the PDF engine module reads of a document with qpdf before the renderer meets it
// (rspdf_module_bounds.cpp, a file of the module): the page tree, walked once with every node
// counted, and the declared sizes of the images a page may draw. Only the module includes it;
// qpdf's own types stay in the .cpp files.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QPDF;

namespace rs::pdfbounds {

// The most nodes (page-tree nodes and pages) a page tree may hold: far past any document, and
// each node is an object of its own, so the file's size bounds them long before.
inline constexpr int64_t kMaxPageTreeNodes = int64_t{1} << 22;

enum class TPageTree : uint8_t {
    Sound,      // every node named once, within kMaxPageTreeNodes
    NamedTwice, // a node named again: a loop, or a page (or subtree) in two places
    TooLarge    // more nodes than kMaxPageTreeNodes
};

// A page as the walk of the tree found it: its object, and the object whose /Resources it
// draws with (the page's own, else the nearest node above it that has them; 0 for none). An
// object number of -1 is an object written inside another (no object of its own to read again).
struct TPageRef {
    int32_t Obj = 0, Gen = 0;
    int32_t ResObj = 0, ResGen = 0;
};

// Walks the page tree from the catalogue's /Pages, each node once; Pages receives the count of
// pages it leads to (-1 without a tree), Order (when given) the pages in the order the engine
// numbers them, the kids of each node in turn, depth first. Kids that are no dictionary are
// passed over (the engine passes them over too). Each node walked is let go (replaced in Q by
// null, so that the walk holds one node at a time, not the whole tree): Q is spent by the
// walk. Throws what qpdf throws for a document it cannot read.
TPageTree WalkPageTree(QPDF& Q, int64_t& Pages, std::vector<TPageRef>* Order = nullptr);

// The declared sizes of the images the pages of one document draw, read once for each content
// stream (a form or glyph several pages use is read once).
class TDeclaredImages {
  public:
    // Order: the pages found by WalkPageTree, whose objects are read alone (a page is found
    // without reading every page before it); without them a page is found through the nodes'
    // counts.
    explicit TDeclaredImages(QPDF& Q, const std::vector<TPageRef>* Order = nullptr) : fQ(Q), fOrder(Order) {}
    // The most pixels (width x height as declared) one image page Index may draw: the images
    // in its resources, own or inherited, in the forms, patterns and Type 3 glyphs they hold to
    // any depth, the images' masks, the appearances of its annotations, and the images written
    // inline in all their content streams. When the tree does not lead to the page (a tree
    // damaged otherwise for qpdf than for the engine), the most any image of the file declares.
    double LargestOfPage(int32_t Index);

  private:
    QPDF& fQ;
    const std::vector<TPageRef>* fOrder;
    // The most pixels any image of the file declares, in its dictionary or inline in a stream;
    // read once (-1: not yet).
    double LargestInAnyObject();
    double fAnyObject = -1;
    // The largest inline image of each content stream read so far, by object and generation.
    std::map<std::pair<int32_t, int32_t>, double> fInline;
};

} // namespace rs::pdfbounds
