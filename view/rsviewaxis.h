// One axis of the view's coordinate tables: client offsets (counted from the image origin at
// the current zoom) to bitmap columns and back. Every entry is a function of the zoom and the
// extents alone, so an entry can be answered without the table that caches it: the view holds
// whole tables only while they stay small and answers the others one entry at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace rs {

class TRSViewAxis {
  public:
    // Entries of an axis, client and bitmap tables together, above which the view keeps no
    // whole table (4 Mi entries, 16 MiB): layers may reach 2^28 pixels, and tables that span
    // their zoomed extent would take gigabytes where a screen shows a few thousand entries.
    static constexpr int64_t WholeTableEntries = int64_t{1} << 22;

    TRSViewAxis() = default;
    // Zoom in percent (above 0), ZoomedSize the zoomed extent of the layers, Extent the client
    // extent of the visible part, LayersSize the layers' extent in bitmap pixels.
    TRSViewAxis(double Zoom, int32_t ZoomedSize, int32_t Extent, int32_t LayersSize);

    // Entries of the client-to-bitmap and of the bitmap-to-client table; 0 for no tables.
    int32_t ClientEntries() const { return fClientEntries; }
    int32_t BitmapEntries() const { return fBitmapEntries; }
    bool Small() const { return int64_t{fClientEntries} + fBitmapEntries <= WholeTableEntries; }

    // Client offset s to the lowest bitmap column under it (at most the last column); 0 outside
    // the table or where no column starts.
    int32_t Column(int32_t s) const;
    // Bitmap column c to the lowest client offset that shows it; 0 outside the table.
    int32_t Offset(int32_t c) const;
    // Both whole tables, entry by entry the values of Column and Offset.
    void Fill(std::vector<int32_t>& ClientToBitmap, std::vector<int32_t>& BitmapToClient) const;

  private:
    int32_t ColumnOf(int32_t s) const; // the column a client offset falls in (zoom above 100)
    int32_t OffsetOf(int32_t c) const; // the client offset a column falls on (zoom to 100)

    double fZoom = 100;
    int32_t fClientSpan = 0; // client offsets 0 .. span - 1 carry columns
    int32_t fBitmapSpan = 0; // columns 0 .. span - 1 carry offsets
    int32_t fLastColumn = 0;
    int32_t fClientEntries = 0, fBitmapEntries = 0;
};

} // namespace rs
