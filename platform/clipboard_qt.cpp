// The desktop clipboard over QClipboard, keeping the format ids and the open/close rules
// of the clipboard service.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <algorithm>
#include <cstring>

#include "clipboard.h"
#include "mimedata_p.h"
#include "qtapp.h"

namespace rs {

namespace {

// Namespace for formats that have no MIME type of their own. MimeOf adds it and FormatOfMime
// strips it, so the two must agree for an id to come back unchanged.
const QString kPrefix = QStringLiteral("application/x-rastrum-");

bool IsTextFormat(uint32_t F) {
    return F == CF_TEXT || F == CF_OEMTEXT || F == CF_UNICODETEXT;
}
bool IsImageFormat(uint32_t F) {
    return F == CF_DIB || F == CF_DIBV5 || F == CF_BITMAP;
}

// MIME type of a format that is neither text nor image.
QString MimeOf(uint32_t F) {
    // A format without a name is written by number: an unnamed id 15 gives
    // "application/x-rastrum-cf15", which FormatOfMime turns back into 15.
    const std::string name = GetClipboardFormatName(F);
    if (name.empty())
        return kPrefix + QStringLiteral("cf") + QString::number(F);
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // A name that contains a slash is taken to be a MIME type already and goes out without the
    // prefix, so other programs can recognise it.
    return n.contains(QLatin1Char('/')) ? n : kPrefix + n;
}

// Inverse of MimeOf. A type it cannot turn back into a number goes to RegisterClipboardFormat, so
// even listing the clipboard can reach that call.
uint32_t FormatOfMime(const QString& Mime) {
    if (Mime.startsWith(kPrefix)) {
        const QString rest = Mime.mid(kPrefix.size());
        if (rest.startsWith(QStringLiteral("cf"))) {
            bool ok = false;
            const uint32_t id = rest.mid(2).toUInt(&ok);
            // Only numbers below the registered range are taken literally. Zero, a larger number
            // or a name that merely starts with "cf" falls through and is registered as a name.
            if (ok && id > 0 && id < CF_FIRSTREGISTERED)
                return id;
        }
        return RegisterClipboardFormat(rest.toStdString());
    }
    return RegisterClipboardFormat(Mime.toStdString());
}

uint32_t Le32(const uint8_t* P) {
    // Assembling the value byte by byte makes it independent of host byte order and of the
    // alignment of P.
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
           (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

void PutLe32(uint8_t* P, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        P[i] = static_cast<uint8_t>(V >> (8 * i));
}

// A DIB becomes a BMP file in memory (the 14-byte file header in front) for Qt's reader.
bool DibToImage(const std::vector<uint8_t>& Dib, QImage& Image) {
    // The fixed offsets read below (14, 16 and 32) all lie within these 40 bytes.
    if (Dib.size() < 40)
        return false;
    const uint32_t headerSize = Le32(Dib.data());
    if (headerSize < 40 || headerSize > Dib.size())
        return false;
    const uint16_t bitCount = static_cast<uint16_t>(Dib[14] | (Dib[15] << 8));
    const uint32_t compression = Le32(Dib.data() + 16);
    uint64_t colours = Le32(Dib.data() + 32);
    // A zero colour count means a full palette at 8 bits or less: 8 bits give 256 entries, 1 bit
    // gives 2.
    if (colours == 0 && bitCount <= 8)
        colours = 1ull << bitCount;
    if (colours > 256)
        return false;
    // Pixels follow the file header, the DIB header and four bytes per palette entry. An 8-bit
    // image with a 40-byte header and a full palette starts at 14 + 40 + 1024 = 1078.
    uint64_t offset = 14ull + headerSize + colours * 4;
    // With a 40-byte header, these compression values place 12 or 16 further bytes before the
    // pixels, so a palette-free image with compression 3 starts at 66.
    if (headerSize == 40 && (compression == 3 || compression == 6))
        offset += compression == 3 ? 12 : 16;
    if (offset > 14ull + Dib.size())
        return false;
    QByteArray bmp;
    bmp.resize(static_cast<qsizetype>(14 + Dib.size()));
    auto* p = reinterpret_cast<uint8_t*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    PutLe32(p + 2, static_cast<uint32_t>(bmp.size()));
    PutLe32(p + 6, 0);
    PutLe32(p + 10, static_cast<uint32_t>(offset));
    std::memcpy(p + 14, Dib.data(), Dib.size());
    return Image.loadFromData(bmp, "BMP") && !Image.isNull();
}

bool ImageToDib(const QImage& Image, std::vector<uint8_t>& Dib) {
    if (Image.isNull())
        return false;
    // The reverse of DibToImage: Qt writes a whole BMP file into this array through the buffer,
    // and dropping its first 14 bytes leaves the DIB.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&buffer, "BMP") || bmp.size() <= 14)
        return false;
    Dib.assign(reinterpret_cast<const uint8_t*>(bmp.constData()) + 14,
               reinterpret_cast<const uint8_t*>(bmp.constData()) + bmp.size());
    return true;
}

} // namespace

// Data is written only on success; every false return leaves the caller's vector as it was.
bool MimeGetData(const QMimeData& Md, uint32_t Format, std::vector<uint8_t>& Data) {
    if (Format == 0)
        return false;
    if (IsTextFormat(Format)) {
        if (!Md.hasText())
            return false;
        // All three text ids yield the same UTF-8 bytes, with no terminating zero added.
        const QByteArray t = Md.text().toUtf8();
        Data.assign(t.begin(), t.end());
        return true;
    }
    if (IsImageFormat(Format)) {
        if (!Md.hasImage())
            return false;
        return ImageToDib(qvariant_cast<QImage>(Md.imageData()), Data);
    }
    const QString mime = MimeOf(Format);
    if (!Md.hasFormat(mime))
        return false;
    const QByteArray b = Md.data(mime);
    Data.assign(b.begin(), b.end());
    return true;
}

bool MimeHasFormat(const QMimeData& Md, uint32_t Format) {
    if (Format == 0)
        return false;
    if (IsTextFormat(Format))
        return Md.hasText();
    // Only the presence of an image is tested here; the conversion to a DIB happens in
    // MimeGetData.
    if (IsImageFormat(Format))
        return Md.hasImage();
    return Md.hasFormat(MimeOf(Format));
}

std::vector<uint32_t> MimeFormats(const QMimeData& Md) {
    std::vector<uint32_t> out;
    // Keeps the order of first appearance and drops zero and repeats: "text/plain" next to
    // "text/plain;charset=utf-8" still lists each text id once.
    auto add = [&out](uint32_t F) {
        if (F != 0 && std::find(out.begin(), out.end(), F) == out.end())
            out.push_back(F);
    };
    for (const QString& mime : Md.formats()) {
        if (mime == QLatin1String("text/plain") || mime.startsWith(QLatin1String("text/plain;"))) {
            add(CF_UNICODETEXT);
            add(CF_TEXT);
        } else if (mime == QLatin1String("application/x-qt-image")) {
            add(CF_DIB);
        } else if (mime.startsWith(QLatin1String("application/x-qt-"))) {
            continue; // Qt's own bookkeeping types
        } else {
            add(FormatOfMime(mime));
        }
    }
    return out;
}

namespace {

// Writes go through fEntries, the list of formats set here, which Publish hands to Qt as one
// object; reads come straight from QClipboard, so they also see what other programs put there.
// Comparing fSequence with fPublished tells whether the clipboard still holds our own list.
class TQtClipboard : public TClipboard {
  public:
    TQtClipboard() {
        // QGuiApplication::clipboard() needs an application object, so this has to come first.
        EnsureGuiApplication();
        fBoard = QGuiApplication::clipboard();
        fConnection = QObject::connect(fBoard, &QClipboard::dataChanged, [this] { ++fSequence; });
    }
    // The connected lambda captures this, and the QClipboard can outlive the object, so the
    // connection must be cut here.
    ~TQtClipboard() override { QObject::disconnect(fConnection); }

    bool Open(TClipboardOwner Owner) override {
        // The current owner may open again, but opens are not counted: a single Close releases the
        // clipboard.
        if (fOpen && fOwner != Owner)
            return false;
        fOpen = true;
        fOwner = Owner;
        return true;
    }
    bool Close(TClipboardOwner Owner) override {
        if (!fOpen || fOwner != Owner)
            return false;
        fOpen = false;
        fOwner = nullptr;
        return true;
    }
    bool IsOpen() const override { return fOpen; }

    bool Clear() override {
        if (!fOpen)
            return false;
        fEntries.clear();
        // dataChanged may arrive during clear() and advance the number already; it is advanced by
        // hand only if that did not happen.
        const uint32_t before = fSequence;
        fBoard->clear();
        if (fSequence == before)
            ++fSequence;
        // Marks the emptied clipboard as our own state, so that the next SetData does not take it
        // for a foreign change.
        fPublished = fSequence;
        return true;
    }

    bool SetData(uint32_t Format, std::vector<uint8_t> Data) override {
        if (!fOpen || Format == 0)
            return false;
        if (IsImageFormat(Format)) {
            // A trial decode before anything is touched: a DIB that Qt cannot read is refused
            // while the entries and the clipboard stay as they were.
            QImage probe;
            if (!DibToImage(Data, probe))
                return false;
        }
        // What we put there earlier is kept unless someone else has changed the
        // clipboard since.
        if (fPublished != fSequence)
            fEntries.clear();
        // An existing format is overwritten in its place, so each id occurs at most once in the
        // list and keeps its position.
        bool replaced = false;
        for (auto& e : fEntries)
            if (e.first == Format)
                e.second = std::move(Data), replaced = true;
        if (!replaced)
            fEntries.emplace_back(Format, std::move(Data));
        // setMimeData replaces the whole contents, so the complete list is sent again for each
        // added format.
        Publish();
        return true;
    }

    bool GetData(uint32_t Format, std::vector<uint8_t>& Data) const override {
        if (!fOpen || Format == 0)
            return false;
        const QMimeData* md = fBoard->mimeData();
        return md && MimeGetData(*md, Format, Data);
    }

    bool HasFormat(uint32_t Format) const override {
        // Unlike GetData and Formats, this works without a prior Open.
        const QMimeData* md = fBoard->mimeData();
        return md && MimeHasFormat(*md, Format);
    }

    std::vector<uint32_t> Formats() const override {
        if (!fOpen)
            return {};
        const QMimeData* md = fBoard->mimeData();
        return md ? MimeFormats(*md) : std::vector<uint32_t>{};
    }

    uint32_t SequenceNumber() const override { return fSequence; }

  private:
    void Publish() {
        // Ownership passes to the clipboard in setMimeData, so it is not deleted here.
        auto* md = new QMimeData();
        for (const auto& [format, data] : fEntries) {
            if (IsTextFormat(format)) {
                // The object holds one text, so when several text ids are set, the last one in the
                // list supplies it. The bytes are read as UTF-8, matching MimeGetData.
                md->setText(QString::fromUtf8(reinterpret_cast<const char*>(data.data()),
                                              static_cast<qsizetype>(data.size())));
            } else if (IsImageFormat(format)) {
                QImage image;
                if (DibToImage(data, image))
                    md->setImageData(image);
            } else {
                md->setData(MimeOf(format), QByteArray(reinterpret_cast<const char*>(data.data()),
                                                       static_cast<qsizetype>(data.size())));
            }
        }
        // setMimeData signals dataChanged (and so counts) on most platforms; make sure the
        // number moves on every change either way.
        const uint32_t before = fSequence;
        fBoard->setMimeData(md);
        if (fSequence == before)
            ++fSequence;
        fPublished = fSequence;
    }

    // Belongs to the Qt application and is not deleted here.
    QClipboard* fBoard = nullptr;
    QMetaObject::Connection fConnection;
    bool fOpen = false;
    TClipboardOwner fOwner = nullptr;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> fEntries;
    // Starts apart from fPublished, so nothing counts as published by us before the first Clear or
    // SetData.
    uint32_t fSequence = 1;
    uint32_t fPublished = 0;
};

} // namespace

std::unique_ptr<TClipboard> CreateQtClipboard() {
    return std::make_unique<TQtClipboard>();
}

} // namespace rs
