#pragma once
// The page count of a PDF document without rendering it: the active PDF engine's count when
// one is installed, else a scan of the file for the root of its page tree.
#include <cstdint>
#include <functional>
#include <string>

namespace rs {

class TStream;

// The count of the PDF engine for a document stream (with the password); installed by the
// engine's library. Empty, or a negative answer (the engine is missing): the scan answers.
using TRSPDFEnginePageCount = std::function<int32_t(TStream& Stream, const std::string& Password)>;
void SetPDFEnginePageCount(TRSPDFEnginePageCount Proc);

// The number of pages, 0 when it cannot be found. Without an engine the file is read once
// through a buffer as PDF tokens: comments, strings and stream data are skipped,
// dictionaries nest, and the first dictionary with "/Type /Pages", a "/Count" and no
// "/Parent" gives the count (page trees kept only inside compressed object streams are
// not seen: 0). Memory stays bounded and the time linear whatever the bytes are. The
// stream's position is restored, except after a count by the engine.
int32_t GetPDFPageCount(TStream& Stream, const std::string& Password);
// The same for a file, opened for reading (others may not write).
int32_t GetPDFPageCount(const std::string& FileName, const std::string& Password);

} // namespace rs
