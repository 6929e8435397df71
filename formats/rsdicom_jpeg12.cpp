// The 12-bit lossy JPEG frames of DICOM through the codecs' 12-bit reader. This file
// compiles alone (outside the library's batches), so that only a program calling
// RegisterDicomJPEG12Reader links the 12-bit decoder and the libraries it loads.
#include "rsdicom.h"
#include "rsjpeg.h"

namespace rs {

void RegisterDicomJPEG12Reader() {
    SetDicomJPEG12Reader(&ReadJPEG12Stream);
}

} // namespace rs
