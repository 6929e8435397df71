// The printer object over QPrinter and QPrinterInfo.
#include "printers.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "qtapp.h"
#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

struct TPrinter::TImpl {
    std::unique_ptr<QPrinter> Printer;
};

namespace {

std::unique_ptr<QPrinter> MakePrinter(const std::string& Name) {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!Name.empty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(Name));
        if (!info.isNull()) {
            p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
    }
    return p;
}

} // namespace

TPrinter::TPrinter() : fImpl(std::make_unique<TImpl>()) {
    EnsureGuiApplication();
    fImpl->Printer = MakePrinter(PrinterName());
}

TPrinter::~TPrinter() = default;

std::vector<std::string> TPrinter::Printers() const {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        out.push_back(n.toStdString());
    return out;
}

int32_t TPrinter::PrinterIndex() const {
    return fIndex;
}

void TPrinter::SetPrinterIndex(int32_t Index) {
    const auto list = Printers();
    if (Index < -1 || Index >= static_cast<int32_t>(list.size()))
        throw EListError(SPrinterIndexError());
    if (Index == fIndex)
        return;
    fIndex = Index;
    ResetDeviceMode();
}

std::string TPrinter::PrinterName() const {
    if (fIndex >= 0) {
        const auto list = Printers();
        if (fIndex < static_cast<int32_t>(list.size()))
            return list[static_cast<size_t>(fIndex)];
        return {};
    }
    return QPrinterInfo::defaultPrinterName().toStdString();
}

int32_t TPrinter::Copies() const {
    return fImpl->Printer->copyCount();
}
void TPrinter::SetCopies(int32_t V) {
    fImpl->Printer->setCopyCount(V < 1 ? 1 : V);
}

TPrinterOrientation TPrinter::Orientation() const {
    return fImpl->Printer->pageLayout().orientation() == QPageLayout::Landscape
               ? TPrinterOrientation::poLandscape
               : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation V) {
    fImpl->Printer->setPageOrientation(V == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                             : QPageLayout::Portrait);
}

void TPrinter::SetTitle(const std::string& V) {
    fTitle = V;
    fImpl->Printer->setDocName(QString::fromStdString(V));
}

std::string TPrinter::PaperName() const {
    return fImpl->Printer->pageLayout().pageSize().name().toStdString();
}

void TPrinter::SetPaperName(const std::string& Name) {
    const QString n = QString::fromStdString(Name);
    for (int id = 0; id <= static_cast<int>(QPageSize::LastPageSize); ++id) {
        const auto pid = static_cast<QPageSize::PageSizeId>(id);
        if (QPageSize::name(pid).compare(n, Qt::CaseInsensitive) == 0) {
            fImpl->Printer->setPageSize(QPageSize(pid));
            return;
        }
    }
}

void TPrinter::ResetDeviceMode() {
    const int32_t copies = Copies();
    const TPrinterOrientation orientation = Orientation();
    fImpl->Printer = MakePrinter(PrinterName());
    SetCopies(copies);
    SetOrientation(orientation);
    SetTitle(fTitle);
}

TPrinter& Printer() {
    static TPrinter p;
    return p;
}

} // namespace rs
