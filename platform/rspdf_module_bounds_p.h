#pragma once
// What the PDF engine module reads of a document with qpdf before the renderer meets it
// (rspdf_module_bounds.cpp, a file of the module): the page tree, walked once with every node
// counted, and the declared sizes of the images a page may draw. Only the module includes it;
// qpdf's own types stay in the .cpp files.
#include <cstdint>
#include <map>
#include <utility>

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

// Walks the page tree from the catalogue's /Pages, each node once; Pages receives the count of
// pages it leads to (-1 without a tree). Kids that are no dictionary are passed over (the
// engine passes them over too). Throws what qpdf throws for a document it cannot read.
TPageTree WalkPageTree(QPDF& Q, int64_t& Pages);

// The declared sizes of the images the pages of one document draw, read once for each content
// stream (a form or glyph several pages use is read once).
class TDeclaredImages {
  public:
    explicit TDeclaredImages(QPDF& Q) : fQ(Q) {}
    // The most pixels (width x height as declared) one image page Index may draw: the images
    // in its resources, own or inherited, in the forms, patterns and Type 3 glyphs they hold to
    // any depth, the images' masks, the appearances of its annotations, and the images written
    // inline in all their content streams. -1 when the tree does not lead to the page.
    double LargestOfPage(int32_t Index);

  private:
    QPDF& fQ;
    // The largest inline image of each content stream read so far, by object and generation.
    std::map<std::pair<int32_t, int32_t>, double> fInline;
};

} // namespace rs::pdfbounds
