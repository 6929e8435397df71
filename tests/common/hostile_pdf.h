#pragma once
// Documents that cost a careless reader dearly: attachments that decode to gigabytes behind a
// few kilobytes, and a thousand attachments sharing one stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rs::test {

// A document written object by object (numbered from 1, the catalogue first), with its
// cross-reference table and trailer at the end.
class TPdfBuilder {
  public:
    // Adds an object; its reference ("N 0 R").
    std::string Object(const std::string& Body) {
        fOffsets.push_back(fOut.size());
        fOut += std::to_string(fOffsets.size()) + " 0 obj\n" + Body + "\nendobj\n";
        return std::to_string(fOffsets.size()) + " 0 R";
    }
    // The whole file.
    std::vector<uint8_t> Bytes() const {
        std::string out = fOut;
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(fOffsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t o : fOffsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(fOffsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return std::vector<uint8_t>(out.begin(), out.end());
    }

  private:
    std::string fOut = "%PDF-1.7\n";
    std::vector<size_t> fOffsets;
};

// A deflate (zlib) stream of Bytes zeros, built without compressing them all: after a full
// flush a compressor starts afresh, so every further megabyte of zeros compresses to the same
// bytes; the stream ends with an empty final block and the zeros' Adler-32 (1 and the count
// modulo 65521).
inline std::string ZerosDeflated(uint64_t Bytes) {
    const size_t chunk = size_t{1} << 20;
    const std::vector<uint8_t> zeros(chunk, 0);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    auto flushed = [&](bool& Ok) {
        std::string out(chunk, '\0');
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(chunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        Ok = deflate(&z, Z_FULL_FLUSH) == Z_OK && z.avail_in == 0;
        out.resize(out.size() - z.avail_out);
        return out;
    };
    bool ok1 = false, ok2 = false;
    const std::string first = flushed(ok1), again = flushed(ok2);
    deflateEnd(&z);
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_EQ(first.substr(2), again) << "a full flush did not start the compressor afresh";
    std::string out = first;
    for (uint64_t done = 2 * chunk; done < Bytes; done += chunk)
        out += again;
    const uint32_t adler = static_cast<uint32_t>(Bytes % 65521) << 16 | 1;
    out += std::string("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// Bytes compressed once more (one zlib stream), at Level (1: about 230 to 1 for zeros, where
// 9 gives over 1024 to 1).
inline std::string Deflated(const std::string& Bytes, int Level = 9) {
    uLongf size = compressBound(static_cast<uLong>(Bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(Bytes.data()), static_cast<uLong>(Bytes.size()),
                        Level),
              Z_OK);
    out.resize(size);
    return out;
}

// A one-page document with Files attachments named "f0000", "f0001" ... holding Content (its
// bytes as stored, with Filter), and one named "note.txt" holding "a small note". The
// attachments all refer to one stream: the file stays small however many there are.
inline std::vector<uint8_t> WithAttachments(int32_t Files, const std::string& Content,
                                            const std::string& Filter) {
    TPdfBuilder pdf;
    auto object = [&](const std::string& Body) { return pdf.Object(Body); };
    const int32_t first = 6; // the first file specification's object number
    std::string names;
    char name[16];
    for (int32_t i = 0; i < Files; ++i) {
        std::snprintf(name, sizeof name, "f%04d", static_cast<int>(i));
        names += "(" + std::string(name) + ") " + std::to_string(first + i) + " 0 R ";
    }
    names += "(note.txt) " + std::to_string(first + Files) + " 0 R";
    object("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + "] >> >> >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::string content = object("<< /Type /EmbeddedFile /Length " + std::to_string(Content.size()) +
                                       " /Filter " + Filter + " >>\nstream\n" + Content + "\nendstream");
    const std::string note = object("<< /Type /EmbeddedFile /Length 12 >>\nstream\na small note\nendstream");
    for (int32_t i = 0; i < Files; ++i) {
        std::snprintf(name, sizeof name, "f%04d", static_cast<int>(i));
        object("<< /Type /Filespec /F (" + std::string(name) + ") /EF << /F " + content + " >> >>");
    }
    object("<< /Type /Filespec /F (note.txt) /EF << /F " + note + " >> >>");
    return pdf.Bytes();
}

// 2 GiB of zeros compressed twice: about 4 KB.
inline const std::string& TwoGiBBomb() {
    static const std::string bomb = Deflated(ZerosDeflated(uint64_t{2} << 30));
    return bomb;
}

// What a viewer does first with a document.

} // namespace rs::test
