// The print settings record: its stored form and its values by name.
#include "rsprintparams.h"

#include <cstring>

#include "rsstreamrecords.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace {

constexpr char kPrintParamsMagic[] = "RSPP";

using TPrintParamInfo = TRSFieldInfo<TIOPrintPreviewParams>;

const TPrintParamInfo* FindPrintParam(const std::string& Prop) {
    const std::string name = UpperCase(StripControlChars(Prop));
    for (const TPrintParamInfo& f : TIOPrintPreviewParams::Fields())
        if (UpperCase(f.Name) == name)
            return &f;
    return nullptr;
}

} // namespace

void TIOPrintPreviewParams::SaveToStream(TStream& Stream) const {
    WriteAnsiStringToStream(Stream, kPrintParamsMagic);
    field_detail::TTraits<int32_t>::Write(Stream, kStreamVersion);
    WriteFieldsVersioned(Stream, *this, Fields(), kStreamVersion);
}

void TIOPrintPreviewParams::LoadFromStream(TStream& Stream) {
    // The magic is an 8-bit string of length 4. A record of the oldest form starts with a
    // Double, whose low four bytes could be any length: only exactly these eight bytes
    // count as the magic, so nothing is read on the strength of such a length.
    const int64_t start = Stream.Position();
    uint8_t head[8] = {};
    int32_t version = 0;
    if (Stream.ReadFully(head, sizeof head) == static_cast<int64_t>(sizeof head) && head[0] == 4 &&
        head[1] == 0 && head[2] == 0 && head[3] == 0 && std::memcmp(head + 4, kPrintParamsMagic, 4) == 0)
        field_detail::TTraits<int32_t>::Read(Stream, version);
    else
        Stream.SetPosition(start);
    ReadFieldsVersioned(Stream, *this, Fields(), TRSFieldReadContext{version, nullptr});
}

void TIOPrintPreviewParams::SaveToFile(const std::string& FileName) const {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

void TIOPrintPreviewParams::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

std::string TIOPrintPreviewParams::GetProperty(const std::string& Prop) const {
    const TPrintParamInfo* f = FindPrintParam(Prop);
    if (!f)
        return {};
    if (f->Kind == TRSFieldKind::fkColor)
        return ColorToString(HeadingColor);
    if (f->Kind == TRSFieldKind::fkNumber)
        return FloatToStrDotW(ParseFloatDef(f->GetText(*this), 0));
    return f->GetText(*this);
}

void TIOPrintPreviewParams::SetProperty(const std::string& Prop, const std::string& Value) {
    const TPrintParamInfo* f = FindPrintParam(Prop);
    if (!f)
        return;
    const std::string v = StripControlChars(Value);
    const double bad = f->Options.BadText;
    switch (f->Kind) {
    case TRSFieldKind::fkBoolean:
        f->SetText(*this, ParseBoolStrW(v) ? "1" : "0");
        break;
    case TRSFieldKind::fkNumber:
        f->SetText(*this, field_detail::TTraits<double>::ToText(ParseFloatDefW(v, bad)));
        break;
    case TRSFieldKind::fkColor:
        f->SetText(*this, std::to_string(StringToColorDef(v, clBlack)));
        break;
    default: // integers and enumerations
        f->SetText(*this, std::to_string(StrToIntDef(Trim(v), static_cast<int32_t>(bad))));
        break;
    }
}

} // namespace rs
