// The dialog service: the Qt desktop dialogs, the scripted test double and the class
// library's dialog components on top of them.
#include "dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>

#include "controls_p.h"
#include "filedialog_p.h"
#include "forms.h"
#include "graphics.h"
#include "qtapp.h"
#include "rsmath.h"
#include "rtlconsts.h"
#include "syscolors.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Plain helpers

int32_t TFontData::Size() const {
    // Height is in pixels at 96 to the inch and negative, while a point is 1/72 inch: -12 gives 9
    // points, and SetSize turns 9 back into -12.
    return -MulDiv(Height, 72, 96);
}
void TFontData::SetSize(int32_t Points) {
    Height = -MulDiv(Points, 96, 72);
}

std::vector<TColor> ParseCustomColors(const std::vector<std::string>& Lines) {
    // The result has 16 entries whatever the input holds. A line that can't be read is skipped and
    // leaves its slot as it was; when two lines name the same letter, the later one wins.
    std::vector<TColor> colors(16, clWhite);
    for (const std::string& line : Lines) {
        // "ColorX=BBGGRR"
        if (line.size() < 7 || line.compare(0, 5, "Color") != 0 || line[6] != '=')
            continue;
        // Clearing bit 0x20 makes a small letter a capital, so "Colorb=" and "ColorB=" both fill
        // slot 1.
        const char letter = static_cast<char>(line[5] & ~0x20);
        if (letter < 'A' || letter > 'P')
            continue;
        const std::string hex = line.substr(7);
        // Eight hex digits are the most that fit v without overflow. The top two are masked off
        // when the colour is stored.
        if (hex.empty() || hex.size() > 8)
            continue;
        uint32_t v = 0;
        bool ok = true;
        for (char c : hex) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) {
                ok = false;
                break;
            }
            v = v * 16 + static_cast<uint32_t>(d);
        }
        if (!ok)
            continue;
        // Blue first: BBGGRR is the TColor value $00BBGGRR itself.
        colors[static_cast<size_t>(letter - 'A')] = static_cast<TColor>(v & 0xFFFFFF);
    }
    return colors;
}

std::vector<std::string> FormatCustomColors(const std::vector<TColor>& Colors) {
    std::vector<std::string> lines;
    // Slots are lettered A to P, so colours past the sixteenth are not written. The mask keeps 24
    // bits, so the text has exactly six digits: clear red, $0000FF, in the first slot becomes
    // "ColorA=0000FF", which ParseCustomColors reads back.
    for (size_t i = 0; i < Colors.size() && i < 16; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Color%c=%06X", static_cast<char>('A' + i),
                      static_cast<unsigned>(ColorToRGB(Colors[i]) & 0xFFFFFF));
        lines.emplace_back(buf);
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& Filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // A bar at the very end leaves start equal to the size, which still adds one empty part. An
    // empty filter gives no parts at all.
    while (start <= Filter.size() && !Filter.empty()) {
        const size_t bar = Filter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(Filter.substr(start));
            break;
        }
        parts.push_back(Filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    // Parts are taken two at a time, description then patterns, and a last part without a partner
    // is dropped. "Text|*.txt|All" gives only the Text pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.emplace_back(parts[i], parts[i + 1]);
    return out;
}

std::string FileDialogStartFolder(const std::string& InitialDir, const std::string& FileName) {
    // An explicit folder wins, then the folder in the file name, then the current directory. The
    // error code form keeps a failing lookup from throwing; the result is then empty.
    if (!InitialDir.empty())
        return InitialDir;
    const std::filesystem::path p(FileName);
    if (p.has_parent_path())
        return p.parent_path().string();
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// "JPEG" + "*.jpg;*.jpeg" -> "JPEG (*.jpg *.jpeg)": Qt reads the patterns from the last
// parentheses. A description that already ends with its patterns in parentheses ("JPEG
// (*.jpg;*.jpeg)", as the registry writes them) has them replaced, not repeated.
QStringList QtNameFilters(const std::string& Filter) {
    QStringList list;
    for (const auto& [desc, patterns] : SplitDialogFilter(Filter)) {
        QString p = QString::fromStdString(patterns);
        // Windows style filters separate patterns with semicolons, Qt with spaces. The call to
        // simplified below folds the double space that "*.a; *.b" would leave.
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = QString::fromStdString(desc).trimmed();
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // The star tells patterns from ordinary words, so "Text (plain)" keeps its parentheses.
        // With open > 0 a description that is nothing but parentheses is kept too, as cutting it
        // would leave no name.
        if (name.endsWith(QLatin1Char(')')) && open > 0 && name.mid(open).contains(QLatin1Char('*')))
            name = name.left(open).trimmed();
        list << (name + QStringLiteral(" (") + p.simplified() + QLatin1Char(')'));
    }
    return list;
}

namespace {

std::string DirectoryOf(const TDialogRequest& R) {
    return FileDialogStartFolder(R.InitialDir, R.FileName);
}

std::string Join(const std::string& Dir, const std::string& Name) {
    const std::filesystem::path p(Name);
    // An absolute name ignores Dir. Otherwise dots are resolved in the text alone, without looking
    // at the disk: "/data/in" and "../a.txt" give "/data/a.txt".
    if (p.is_absolute() || Dir.empty())
        return Name;
    return (std::filesystem::path(Dir) / p).lexically_normal().string();
}

QString Q(const std::string& S) {
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}
std::string S(const QString& Q) {
    return Q.toUtf8().toStdString();
}

QColor DialogQColor(TColor C) {
    // A TColor holds red in its lowest byte and blue in the third, the reverse of the usual RRGGBB
    // notation: $FF0000 is blue. DialogTColor packs the bytes in the same order.
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(C));
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

TColor DialogTColor(const QColor& C) {
    return static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
}

QFont DialogQFont(const TFontData& F) {
    QFont f(Q(F.Name));
    // The sign of Height is ignored here, and pixels at 96 to the inch become points: -12 gives 9.
    // A height of 0 leaves Qt's default size in place.
    const int32_t pixels = F.Height < 0 ? -F.Height : F.Height;
    if (pixels > 0)
        f.setPointSizeF(pixels * 72.0 / 96.0);
    f.setBold(F.Style.Contains(TFontStyle::fsBold));
    f.setItalic(F.Style.Contains(TFontStyle::fsItalic));
    f.setUnderline(F.Style.Contains(TFontStyle::fsUnderline));
    f.setStrikeOut(F.Style.Contains(TFontStyle::fsStrikeOut));
    return f;
}

TFontData FromQFont(const QFont& Q, const TFontData& Base) {
    // Starting from Base keeps what a QFont doesn't carry, the colour and the character set, and
    // also the height if Qt reports no size.
    TFontData f = Base;
    f.Name = S(Q.family());
    if (Q.pointSizeF() > 0)
        f.Height = -static_cast<int32_t>(Round(Q.pointSizeF() * 96.0 / 72.0));
    else if (Q.pixelSize() > 0)
        f.Height = -Q.pixelSize();
    // The style is rebuilt from nothing; otherwise an attribute the user switched off would
    // survive from Base.
    f.Style = {};
    if (Q.bold())
        f.Style.Include(TFontStyle::fsBold);
    if (Q.italic())
        f.Style.Include(TFontStyle::fsItalic);
    if (Q.underline())
        f.Style.Include(TFontStyle::fsUnderline);
    if (Q.strikeOut())
        f.Style.Include(TFontStyle::fsStrikeOut);
    return f;
}

TFontData FromFont(const TFont& F) {
    TFontData d;
    d.Name = F.Name();
    // TFontData heights are always at 96 pixels to the inch, whatever the font's own resolution. A
    // height of -20 at 120 becomes -16, and ToFont turns it back into -20. Height 0 is replaced by
    // -12, which is 9 points.
    d.Height = F.Height() != 0 ? MulDiv(F.Height(), 96, F.PixelsPerInch() > 0 ? F.PixelsPerInch() : 96) : -12;
    d.Style = F.Style();
    d.Color = F.Color();
    d.Charset = F.Charset();
    return d;
}

void ToFont(const TFontData& D, TFont& F) {
    F.SetName(D.Name);
    F.SetHeight(MulDiv(D.Height, F.PixelsPerInch() > 0 ? F.PixelsPerInch() : 96, 96));
    F.SetStyle(D.Style);
    F.SetColor(D.Color);
    F.SetCharset(D.Charset);
}

// ---------------------------------------------------------------------------------------
// Qt desktop service

// Calls the request's OnShow when the dialog window is first shown (before it is painted).
class TShowHook : public QObject {
  public:
    // Only a reference to the request is kept, so the request must outlive the hook. Run and
    // MessageBox keep the hook on the stack while the dialog runs.
    TShowHook(QWidget* W, const TDialogRequest& R) : fRequest(R) { W->installEventFilter(this); }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && !fDone) {
            // Set before the call, so a second Show event, even one caused by OnShow itself,
            // doesn't run it again.
            fDone = true;
            if (fRequest.OnShow) {
                try {
                    auto w = WrapWidget(static_cast<QWidget*>(Watched));
                    fRequest.OnShow(*w);
                } catch (...) {
                    // The placement is a nicety; a failing hook does not stop the dialog.
                }
            }
        }
        // False lets the event go on to the dialog, which still has to show itself.
        return false;
    }

  private:
    const TDialogRequest& fRequest;
    bool fDone = false;
};

// Lets a program handler work an open Qt dialog in the user's place. The dialog is held through a
// QPointer, which turns null when it is destroyed, and each selecting method casts to the dialog
// class it needs. A call that doesn't suit the dialog therefore does nothing.
class TQtAutomation : public TDialogAutomation {
  public:
    TQtAutomation(TDialogKind K, QDialog* D, const QStringList& Filters)
        : fKind(K), fDialog(D), fFilters(Filters) {}
    TDialogKind Kind() const override { return fKind; }
    std::string Caption() const override { return fDialog ? S(fDialog->windowTitle()) : std::string(); }
    std::string Directory() const override {
        auto* f = qobject_cast<QFileDialog*>(fDialog.data());
        return f ? S(f->directory().absolutePath()) : std::string();
    }
    void SelectFiles(const std::vector<std::string>& Names) override {
        auto* f = qobject_cast<QFileDialog*>(fDialog.data());
        if (!f)
            return;
        QString text;
        // A single name is entered as it is. Several are each put in quotes with a space between,
        // the form in which Qt's name box takes a list: "a.txt" "b.txt".
        if (Names.size() == 1) {
            text = Q(Names[0]);
        } else {
            for (const auto& n : Names)
                text += QLatin1Char('"') + Q(n) + QStringLiteral("\" ");
        }
        // Typed into the name box, as a user would.
        if (auto* edit = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(text.trimmed());
        else
            f->selectFile(text.trimmed());
    }
    void SelectFilterIndex(int32_t Index) override {
        auto* f = qobject_cast<QFileDialog*>(fDialog.data());
        // Filter numbers count from 1 as in the class library, the Qt list from 0. A number
        // outside the list is ignored.
        if (f && Index >= 1 && Index <= fFilters.size())
            f->selectNameFilter(fFilters[Index - 1]);
    }
    void SelectColor(TColor Color) override {
        if (auto* c = qobject_cast<QColorDialog*>(fDialog.data()))
            c->setCurrentColor(DialogQColor(Color));
    }
    void SelectFont(const TFontData& Font) override {
        if (auto* f = qobject_cast<QFontDialog*>(fDialog.data()))
            f->setCurrentFont(DialogQFont(Font));
    }
    TRect BoundsRect() const override {
        if (!fDialog)
            return {};
        const QRect g = fDialog->frameGeometry();
        return TRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    bool Accept() override {
        if (!fDialog)
            return false;
        // Messages the dialog shows in answer run their own event loop: answer them
        // from a timer that runs inside it.
        QTimer dismiss;
        // The timer callback holds its own guarded pointer, because accept may close and destroy
        // the dialog while the timer is still set.
        QPointer<QDialog> dialog = fDialog;
        QObject::connect(&dismiss, &QTimer::timeout, [dialog] {
            QWidget* modal = QApplication::activeModalWidget();
            // Comparing with the dialog keeps the timer from rejecting the very window being
            // accepted, should that be a message box.
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box != dialog.data())
                box->reject();
        });
        dismiss.start(10);
        fDialog->accept();
        dismiss.stop();
        // A dialog may refuse to close, for instance when a message about a missing file was
        // dismissed. The result says whether it really went away, so the handler can choose
        // something else or reject.
        return !fDialog || !fDialog->isVisible();
    }
    void Reject() override {
        if (fDialog)
            fDialog->reject();
    }

  private:
    TDialogKind fKind;
    QPointer<QDialog> fDialog;
    QStringList fFilters;
};

// Shows each request as a Qt dialog. Execute picks a method by kind; most of these build the
// dialog, hand it to Run and turn the outcome into an answer. An answer left as constructed means
// cancelled, so a method can return early with it.
class TQtDialogs : public TDialogService {
  public:
    explicit TQtDialogs(TQtDialogsOptions O) : fOptions(std::move(O)) {}

    TDialogAnswer Execute(const TDialogRequest& R) override {
        // The application object must exist before its thread is asked for on the next line.
        EnsureGuiApplication();
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            throw Exception(SDialogsMainThread());
        // With an automation handler set, dialogs are shown even where no user can answer.
        if (!fOptions.Automation && NoUserCanAnswer()) {
            // No user can answer a dialog here: it would wait for ever.
            return {};
        }
        switch (R.Kind) {
        case TDialogKind::dkOpen:
        case TDialogKind::dkSave:
            return FileDialog(R);
        case TDialogKind::dkColor:
            return ColorDialog(R);
        case TDialogKind::dkFont:
            return FontDialog(R);
        case TDialogKind::dkMessage:
            return MessageBox(R);
        case TDialogKind::dkForm:
            return ModalForm(R);
        case TDialogKind::dkChoice:
            return ChoiceDialog(R);
        case TDialogKind::dkInput:
            return InputDialog(R);
        case TDialogKind::dkFolder:
            return FolderDialog(R);
        }
        return {};
    }

  private:
    int Run(QDialog& D, const TDialogRequest& R, const QStringList& Filters) {
        // Hook and automation are locals of this call, so they stay alive while exec runs and are
        // gone before the dialog is.
        TShowHook hook(&D, R);
        std::unique_ptr<TQtAutomation> automation;
        if (fOptions.Automation) {
            automation = std::make_unique<TQtAutomation>(R.Kind, &D, Filters);
            TQtAutomation* a = automation.get();
            auto handler = fOptions.Automation;
            // A zero timer fires once exec is processing events, so the handler meets a dialog
            // that is already running. Passing the dialog as context cancels the call if it is
            // destroyed first.
            QTimer::singleShot(0, &D, [a, handler] {
                try {
                    handler(*a);
                } catch (...) {
                    // A failing handler cancels the dialog. Otherwise exec would keep waiting, and
                    // the exception would travel through Qt's event loop.
                    a->Reject();
                }
            });
        }
        return D.exec();
    }

    TDialogAnswer FileDialog(const TDialogRequest& R) {
        const bool save = R.Kind == TDialogKind::dkSave;
        QFileDialog d(QApplication::activeWindow());
        // Qt's own dialog is needed because the name box and the detail view are looked up as
        // child widgets, which a native dialog doesn't have.
        d.setOption(QFileDialog::DontUseNativeDialog, true);
        d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Multiple selection is honoured for opening only, and it takes precedence over
        // ofFileMustExist.
        const bool multi = !save && R.Options.Contains(TOpenOption::ofAllowMultiSelect);
        if (multi)
            d.setFileMode(QFileDialog::ExistingFiles);
        else if (!save && R.Options.Contains(TOpenOption::ofFileMustExist))
            d.setFileMode(QFileDialog::ExistingFile);
        else
            d.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the prompt is switched off unless the request
        // wants it.
        if (save && !R.Options.Contains(TOpenOption::ofOverwritePrompt))
            d.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (R.Options.Contains(TOpenOption::ofForceShowHidden))
            d.setFilter(d.filter() | QDir::Hidden);
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        if (!R.DefaultExt.empty())
            d.setDefaultSuffix(Q(R.DefaultExt));
        const QStringList filters = QtNameFilters(R.Filter);
        if (!filters.isEmpty()) {
            d.setNameFilters(filters);
            // A filter number outside the list falls back to the first filter.
            const int idx = R.FilterIndex >= 1 && R.FilterIndex <= filters.size() ? R.FilterIndex : 1;
            d.selectNameFilter(filters[idx - 1]);
        }
        // The folder is set before the file is selected, since below only the bare name is passed
        // on, without its own path.
        d.setDirectory(Q(DirectoryOf(R)));
        if (!R.FileName.empty())
            d.selectFile(Q(std::filesystem::path(R.FileName).filename().string()));
        // The detail view's size, kind and date as wide as what they show ("891 bytes", not
        // "891...tes"); the name takes the rest of the width.
        if (auto* tree = d.findChild<QTreeView*>("treeView")) {
            QHeaderView* header = tree->header();
            header->setStretchLastSection(false);
            for (int c = 0; c < header->count(); ++c)
                header->setSectionResizeMode(c,
                                             c == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        }

        TDialogAnswer a;
        if (Run(d, R, filters) != QDialog::Accepted)
            return a;
        for (const QString& f : d.selectedFiles())
            a.Files.push_back(S(f));
        if (a.Files.empty())
            return a;
        a.Accepted = true;
        // The position of the chosen filter counts from 1. A filter not found gives -1 + 1 = 0,
        // and the request's number is used instead.
        a.FilterIndex = filters.isEmpty() ? R.FilterIndex
                                          : static_cast<int32_t>(filters.indexOf(d.selectedNameFilter())) + 1;
        if (a.FilterIndex <= 0)
            a.FilterIndex = R.FilterIndex;
        return a;
    }

    TDialogAnswer ColorDialog(const TDialogRequest& R) {
        const std::vector<TColor> custom = ParseCustomColors(R.CustomColors);
        // Qt keeps custom colours for the whole program, not for one dialog. A request without any
        // leaves those of the previous dialog standing.
        if (!R.CustomColors.empty()) {
            for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
                QColorDialog::setCustomColor(i, DialogQColor(custom[static_cast<size_t>(i)]));
        }
        QColorDialog d(DialogQColor(R.Color), QApplication::activeWindow());
        d.setOption(QColorDialog::DontUseNativeDialog, true);
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        const int result = Run(d, R, {});
        TDialogAnswer a;
        // The custom colours are read back before the result is tested, so the ones a user defined
        // are returned even when the dialog is cancelled.
        std::vector<TColor> back;
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            back.push_back(DialogTColor(QColorDialog::customColor(i)));
        a.CustomColors = FormatCustomColors(back);
        if (result != QDialog::Accepted)
            return a;
        a.Accepted = true;
        a.Color = DialogTColor(d.selectedColor());
        return a;
    }

    TDialogAnswer MessageBox(const TDialogRequest& R) {
        // Ties each class library button to Qt's button and to the result it gives. Save and
        // Discard have no result of their own here and answer as Yes and No.
        static const struct {
            TMsgDlgBtn Btn;
            QMessageBox::StandardButton Qt;
            TModalResult Result;
        } kMsgButtons[] = {
            {TMsgDlgBtn::mbYes, QMessageBox::Yes, TModalResult::mrYes},
            {TMsgDlgBtn::mbNo, QMessageBox::No, TModalResult::mrNo},
            {TMsgDlgBtn::mbOK, QMessageBox::Ok, TModalResult::mrOk},
            {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, TModalResult::mrCancel},
            {TMsgDlgBtn::mbAbort, QMessageBox::Abort, TModalResult::mrAbort},
            {TMsgDlgBtn::mbRetry, QMessageBox::Retry, TModalResult::mrRetry},
            {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, TModalResult::mrIgnore},
            {TMsgDlgBtn::mbSave, QMessageBox::Save, TModalResult::mrYes},
            {TMsgDlgBtn::mbDiscard, QMessageBox::Discard, TModalResult::mrNo},
        };
        QMessageBox d(QApplication::activeWindow());
        d.setText(Q(R.Message));
        d.setIcon(R.MsgType == TMsgDlgType::mtWarning        ? QMessageBox::Warning
                  : R.MsgType == TMsgDlgType::mtError        ? QMessageBox::Critical
                  : R.MsgType == TMsgDlgType::mtConfirmation ? QMessageBox::Question
                  : R.MsgType == TMsgDlgType::mtCustom       ? QMessageBox::NoIcon
                                                             : QMessageBox::Information);
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        QMessageBox::StandardButtons buttons;
        for (TMsgDlgBtn b : R.Buttons)
            for (const auto& m : kMsgButtons)
                if (m.Btn == b)
                    buttons |= m.Qt;
        // A box without buttons would give the user nothing to press, so an empty set becomes OK.
        // The first button in the request is made the default below.
        d.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
        if (!R.Buttons.empty())
            for (const auto& m : kMsgButtons)
                if (m.Btn == R.Buttons.front())
                    d.setDefaultButton(m.Qt);
        // This method calls exec itself instead of going through Run, so it has to install the
        // hook for OnShow on its own.
        TShowHook hook(&d, R);
        const int result = d.exec();
        TDialogAnswer a;
        // For standard buttons exec returns the button's own value, which is looked up in the same
        // table.
        for (const auto& m : kMsgButtons)
            if (m.Qt == result)
                a.ModalResult = m.Result;
        // Anything but Cancel counts as accepted, No and Abort included, so a caller that asks a
        // question has to look at ModalResult.
        a.Accepted = a.ModalResult != TModalResult::mrCancel;
        return a;
    }

    // One item of a list: the list shown, the request's item chosen first.
    TDialogAnswer ChoiceDialog(const TDialogRequest& R) {
        QInputDialog d(QApplication::activeWindow());
        QStringList items;
        for (const std::string& i : R.Items)
            items << Q(i);
        d.setOptions(QInputDialog::UseListViewForComboBoxItems);
        d.setComboBoxItems(items);
        // A fixed list makes the returned text one of the items, so its index can be found again
        // below.
        d.setComboBoxEditable(false);
        // An index outside the list, such as -1, leaves Qt's own first choice in place.
        if (R.ItemIndex >= 0 && R.ItemIndex < items.size())
            d.setTextValue(items[R.ItemIndex]);
        d.setLabelText(Q(R.Message));
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        TDialogAnswer a;
        if (Run(d, R, {}) != QDialog::Accepted)
            return a;
        // Qt gives back the text, not the position. A text that isn't in the list gives -1 and is
        // reported as cancelled.
        a.ItemIndex = static_cast<int32_t>(items.indexOf(d.textValue()));
        a.Accepted = a.ItemIndex >= 0;
        a.ModalResult = a.Accepted ? TModalResult::mrOk : TModalResult::mrCancel;
        return a;
    }

    // One line of text.
    TDialogAnswer InputDialog(const TDialogRequest& R) {
        QInputDialog d(QApplication::activeWindow());
        d.setInputMode(QInputDialog::TextInput);
        d.setLabelText(Q(R.Message));
        d.setTextValue(Q(R.Text));
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        TDialogAnswer a;
        if (Run(d, R, {}) != QDialog::Accepted)
            return a;
        a.Text = d.textValue().toStdString();
        // An empty line confirmed with OK is still accepted; only Accepted tells it from a
        // cancelled dialog.
        a.Accepted = true;
        a.ModalResult = TModalResult::mrOk;
        return a;
    }

    // A folder, with a button for a new one.
    TDialogAnswer FolderDialog(const TDialogRequest& R) {
        QFileDialog d(QApplication::activeWindow(), Q(R.Title), Q(R.InitialDir));
        d.setOption(QFileDialog::DontUseNativeDialog, true);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly, !R.ShowFiles);
        // A read-only view has no button that makes a folder.
        d.setOption(QFileDialog::ReadOnly, !R.NewFolderButton);
        TDialogAnswer a;
        // An accepted dialog without a selection counts as cancelled, which also makes taking the
        // first entry below valid.
        if (Run(d, R, {}) != QDialog::Accepted || d.selectedFiles().isEmpty())
            return a;
        a.Files = {d.selectedFiles().first().toStdString()};
        a.Accepted = true;
        a.ModalResult = TModalResult::mrOk;
        return a;
    }

    // The program's own form, shown modally until it hides itself (a button with a modal
    // result, or the window closed).
    static TDialogAnswer ModalForm(const TDialogRequest& R) {
        TDialogAnswer a;
        if (!R.Form || !R.Form->Impl().Widget)
            return a;
        QWidget* w = R.Form->Impl().Widget;
        // Clears the result of an earlier showing, which would otherwise be reported again when
        // the window is merely closed.
        R.Form->SetModalResult(TModalResult::mrNone);
        // Ends the local event loop when the form is hidden. Hiding is the one signal watched for,
        // so both a button with a modal result and a closed window lead back here.
        class THideWatch : public QObject {
          public:
            explicit THideWatch(QEventLoop* L) : fLoop(L) {}
            bool eventFilter(QObject*, QEvent* E) override {
                if (E->type() == QEvent::Hide)
                    fLoop->quit();
                return false;
            }

          private:
            QEventLoop* fLoop;
        };
        QEventLoop loop;
        THideWatch watch(&loop);
        w->installEventFilter(&watch);
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->raise();
        w->activateWindow();
        // If the form hid itself while it was being shown, the quit has already come and gone.
        // Entering the loop then would wait for a Hide event that may never arrive.
        if (w->isVisible())
            loop.exec();
        // The watcher is a local object while the form lives on, so it is detached before this
        // method returns.
        w->removeEventFilter(&watch);
        // A form that closes without setting a result was dismissed, which is reported as Cancel.
        a.ModalResult =
            R.Form->ModalResult() == TModalResult::mrNone ? TModalResult::mrCancel : R.Form->ModalResult();
        a.Accepted = a.ModalResult != TModalResult::mrCancel;
        return a;
    }

    TDialogAnswer FontDialog(const TDialogRequest& R) {
        QFontDialog d(DialogQFont(R.Font), QApplication::activeWindow());
        d.setOption(QFontDialog::DontUseNativeDialog, true);
        // Qt offers a font class when its option is on, so restricting the list means switching
        // one option on and its opposite off.
        if (R.FontOptions.Contains(TFontDialogOption::fdFixedPitchOnly)) {
            d.setOption(QFontDialog::MonospacedFonts, true);
            d.setOption(QFontDialog::ProportionalFonts, false);
        }
        if (R.FontOptions.Contains(TFontDialogOption::fdScalableOnly)) {
            d.setOption(QFontDialog::ScalableFonts, true);
            d.setOption(QFontDialog::NonScalableFonts, false);
        }
        if (!R.Title.empty())
            d.setWindowTitle(Q(R.Title));
        TDialogAnswer a;
        if (Run(d, R, {}) != QDialog::Accepted)
            return a;
        a.Accepted = true;
        // The request's font is the base, so colour and character set come back unchanged.
        a.Font = FromQFont(d.selectedFont(), R.Font);
        // The limits are applied after the choice, since the dialog itself isn't told about them.
        // A limit of 0 or less is no limit. With a maximum of 24, a choice of 30 points becomes
        // 24, stored as height -32.
        if (R.FontOptions.Contains(TFontDialogOption::fdLimitSize)) {
            int32_t size = a.Font.Size();
            if (R.MinFontSize > 0 && size < R.MinFontSize)
                size = R.MinFontSize;
            if (R.MaxFontSize > 0 && size > R.MaxFontSize)
                size = R.MaxFontSize;
            // The height is rewritten only when a limit changed the size; otherwise it stays
            // exactly as chosen.
            if (size != a.Font.Size())
                a.Font.SetSize(size);
        }
        return a;
    }

    TQtDialogsOptions fOptions;
};

std::unique_ptr<TDialogService>& CurrentService() {
    // The installed service; an empty pointer means the built-in Qt service is in use.
    static std::unique_ptr<TDialogService> s;
    return s;
}

TDialogService& BuiltIn() {
    // Created on first use, so a program that installs its own service beforehand never builds
    // this one.
    static std::unique_ptr<TDialogService> s = CreateQtDialogs();
    return *s;
}

const char* KindName(TDialogKind K) {
    switch (K) {
    case TDialogKind::dkOpen:
        return "open";
    case TDialogKind::dkSave:
        return "save";
    case TDialogKind::dkColor:
        return "colour";
    case TDialogKind::dkFont:
        return "font";
    case TDialogKind::dkMessage:
        return "message";
    case TDialogKind::dkForm:
        return "form";
    case TDialogKind::dkChoice:
        return "choice";
    case TDialogKind::dkInput:
        return "input";
    case TDialogKind::dkFolder:
        return "folder";
    }
    return "?";
}

} // namespace

std::unique_ptr<TDialogService> CreateQtDialogs(TQtDialogsOptions Options) {
    return std::make_unique<TQtDialogs>(std::move(Options));
}

TDialogService& Dialogs() {
    auto& s = CurrentService();
    // The reference is to a service owned here, so it must not be kept across a SetDialogs call
    // that may lead to its destruction.
    return s ? *s : BuiltIn();
}

std::unique_ptr<TDialogService> SetDialogs(std::unique_ptr<TDialogService> Service) {
    // Ownership passes both ways. The result is empty when the built-in service was in use, and
    // passing that empty pointer back brings the built-in service into use again.
    auto previous = std::move(CurrentService());
    CurrentService() = std::move(Service);
    return previous;
}

// ---------------------------------------------------------------------------------------
// Scripted double

namespace {
// Markers stored where a queued answer otherwise has its dialog kind: kAnyKind fits every request,
// kFileKinds both open and save.
constexpr int32_t kAnyKind = -1;
constexpr int32_t kFileKinds = -2;
} // namespace

TScriptedDialogs::TScriptedDialogs() = default;
TScriptedDialogs::~TScriptedDialogs() = default;

void TScriptedDialogs::AcceptFile(const std::string& FileName, int32_t FilterIndex) {
    AcceptFiles({FileName}, FilterIndex);
}

void TScriptedDialogs::AcceptFiles(const std::vector<std::string>& FileNames, int32_t FilterIndex) {
    TDialogAnswer a;
    a.Accepted = true;
    a.Files = FileNames;
    a.FilterIndex = FilterIndex;
    // Queued for open and save alike, because the script doesn't say which one the program will
    // ask for.
    fAnswers.push_back({kFileKinds, std::move(a)});
}

void TScriptedDialogs::AcceptColor(TColor Color, const std::vector<std::string>& CustomColors) {
    TDialogAnswer a;
    a.Accepted = true;
    a.Color = Color;
    a.CustomColors = CustomColors;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkColor), std::move(a)});
}

void TScriptedDialogs::AcceptFont(const TFontData& Font) {
    TDialogAnswer a;
    a.Accepted = true;
    a.Font = Font;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkFont), std::move(a)});
}

void TScriptedDialogs::AnswerMessage(TModalResult Result) {
    TDialogAnswer a;
    // The same rule as for the Qt message box: everything but Cancel is accepted.
    a.Accepted = Result != TModalResult::mrCancel;
    a.ModalResult = Result;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkMessage), std::move(a)});
}

void TScriptedDialogs::AnswerForm(std::function<void(TCustomForm& Form)> Action) {
    TDialogAnswer a;
    // Accepted and the modal result are left alone here; Execute takes them from the form once the
    // action has run.
    a.FormAction = std::move(Action);
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkForm), std::move(a)});
}

void TScriptedDialogs::AnswerChoice(int32_t Index) {
    TDialogAnswer a;
    // A negative index stands for a cancelled choice.
    a.Accepted = Index >= 0;
    a.ItemIndex = Index;
    a.ModalResult = a.Accepted ? TModalResult::mrOk : TModalResult::mrCancel;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkChoice), std::move(a)});
}

void TScriptedDialogs::AnswerText(const std::string& Text) {
    TDialogAnswer a;
    a.Accepted = true;
    a.Text = Text;
    a.ModalResult = TModalResult::mrOk;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkInput), std::move(a)});
}

void TScriptedDialogs::AcceptFolder(const std::string& Folder) {
    TDialogAnswer a;
    a.Accepted = true;
    a.Files = {Folder};
    a.ModalResult = TModalResult::mrOk;
    fAnswers.push_back({static_cast<int32_t>(TDialogKind::dkFolder), std::move(a)});
}

void TScriptedDialogs::Cancel() {
    fAnswers.push_back({kAnyKind, TDialogAnswer{}});
}

void TScriptedDialogs::Answer(const TDialogAnswer& A) {
    fAnswers.push_back({kAnyKind, A});
}

void TScriptedDialogs::SetWindowSize(int32_t Width, int32_t Height) {
    // At least one pixel each way, so placement code never meets an empty window.
    fWindowWidth = std::max(1, Width);
    fWindowHeight = std::max(1, Height);
}

TDialogAnswer TScriptedDialogs::Execute(const TDialogRequest& Request) {
    TDialogRequest logged = Request;
    // The callback may refer to the dialog component that sent the request, as
    // TCommonDialog::Run's does. The log outlives the call, so it must not keep it.
    logged.OnShow = nullptr;
    fRequests.push_back(logged);

    // The dialog's window: real and hidden, so that placement code runs on it.
    TRect bounds{0, 0, fWindowWidth, fWindowHeight};
    if (Request.OnShow) {
        TForm window;
        window.SetBounds(0, 0, fWindowWidth, fWindowHeight);
        Request.OnShow(window);
        // Read after OnShow, so the recorded bounds show where the placement code put the window.
        // Without a callback the plain window size is recorded.
        bounds = window.BoundsRect();
    }
    fWindowBounds.push_back(bounds);

    // A script that has run out answers as a cancelled dialog. The request and its bounds are
    // already in the logs by then.
    if (fAnswers.empty())
        return {};
    // Answers are used in the order they were queued, and this one is used up even when it turns
    // out not to fit the request.
    TQueued q = std::move(fAnswers.front());
    fAnswers.pop_front();
    TDialogAnswer a = std::move(q.Answer);
    const bool fileDialog = Request.Kind == TDialogKind::dkOpen || Request.Kind == TDialogKind::dkSave;
    const bool matches = q.Kind == kAnyKind || (q.Kind == kFileKinds && fileDialog) ||
                         q.Kind == static_cast<int32_t>(Request.Kind);
    if (!matches)
        throw Exception(SScriptedDialogMismatch(KindName(Request.Kind)));
    // The form isn't shown: the action works on it directly, and its modal result is read
    // afterwards just as the Qt service does, with none meaning Cancel.
    if (Request.Kind == TDialogKind::dkForm && Request.Form && a.FormAction) {
        Request.Form->SetModalResult(TModalResult::mrNone);
        a.FormAction(*Request.Form);
        const TModalResult r = Request.Form->ModalResult();
        a.ModalResult = r == TModalResult::mrNone ? TModalResult::mrCancel : r;
        a.Accepted = a.ModalResult != TModalResult::mrCancel;
        return a;
    }
    if (!a.Accepted)
        return a;
    if (fileDialog) {
        // As in a real dialog, several files are possible only if the request allows them;
        // otherwise the first is kept.
        if (a.Files.size() > 1 && !Request.Options.Contains(TOpenOption::ofAllowMultiSelect))
            a.Files.resize(1);
        const std::string dir = DirectoryOf(Request);
        // Scripts may give bare names; they are placed in the folder the dialog would have opened
        // in.
        for (auto& f : a.Files)
            f = Join(dir, f);
        if (a.FilterIndex <= 0)
            a.FilterIndex = Request.FilterIndex;
    } else if (Request.Kind == TDialogKind::dkFolder) {
        for (auto& f : a.Files)
            f = Join(Request.InitialDir, f);
    } else if (Request.Kind == TDialogKind::dkColor) {
        // A script without custom colours hands back the request's own, so the component's list
        // stays as it was.
        if (a.CustomColors.empty())
            a.CustomColors = Request.CustomColors;
    }
    return a;
}

TScopedDialogs::TScopedDialogs() {
    auto s = std::make_unique<TScriptedDialogs>();
    // The service is owned by the global slot once installed. This plain pointer is valid only
    // until the destructor puts the previous service back.
    fScripted = s.get();
    fPrevious = SetDialogs(std::move(s));
}

TScopedDialogs::~TScopedDialogs() {
    // The scripted service is handed back by SetDialogs and destroyed on the spot. Nested scopes
    // must end in the reverse order of their creation, or the wrong service is restored.
    SetDialogs(std::move(fPrevious));
}

// ---------------------------------------------------------------------------------------
// Components

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
TCommonDialog::~TCommonDialog() = default;

TDialogAnswer TCommonDialog::Run(TDialogRequest& Request) {
    // The lambda refers to this component, which must therefore live until the service has
    // returned.
    Request.OnShow = [this](TWinControl& W) {
        fWindow = &W;
        // fWindow is set only while the OnShow event runs. Clearing it in a destructor also covers
        // an event handler that throws.
        struct Reset {
            TWinControl*& P;
            ~Reset() { P = nullptr; }
        } reset{fWindow};
        if (OnShow)
            OnShow(this);
    };
    TDialogAnswer a = Dialogs().Execute(Request);
    // Runs after a cancelled dialog too, and before the caller has stored the answer in its own
    // fields.
    if (OnClose)
        OnClose(this);
    return a;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

void TOpenDialog::SetDefaultExt(const std::string& V) {
    // The extension is kept without its dot, as Execute adds one: ".txt" and "txt" are the same.
    fDefaultExt = !V.empty() && V[0] == '.' ? V.substr(1) : V;
}

bool TOpenDialog::Execute() {
    TDialogRequest r;
    // The kind is asked of the object, so the same steps serve opening and saving.
    r.Kind = Kind();
    r.Title = fTitle;
    r.Filter = fFilter;
    r.FilterIndex = fFilterIndex;
    r.InitialDir = fInitialDir;
    r.FileName = fFileName;
    r.DefaultExt = fDefaultExt;
    r.Options = fOptions;
    TDialogAnswer a = Run(r);
    // Returning before anything is stored leaves the file list, name and filter of the last
    // accepted run untouched.
    if (!a.Accepted || a.Files.empty())
        return false;
    fFiles.Clear();
    for (std::string f : a.Files) {
        // The default extension goes on a name typed without one.
        if (!fDefaultExt.empty() && std::filesystem::path(f).extension().empty())
            f += "." + fDefaultExt;
        fFiles.Add(f);
    }
    // The first file doubles as the single file name, and the test above guarantees there is one.
    fFileName = fFiles.Strings(0);
    if (a.FilterIndex > 0)
        fFilterIndex = a.FilterIndex;
    return true;
}

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TColorDialog::Execute() {
    TDialogRequest r;
    r.Kind = TDialogKind::dkColor;
    r.Color = fColor;
    r.ColorOptions = fOptions;
    for (int32_t i = 0; i < fCustomColors.Count(); ++i)
        r.CustomColors.push_back(fCustomColors.Strings(i));
    TDialogAnswer a = Run(r);
    // Done before Accepted is tested, since custom colours are kept even when the user cancels.
    // The chosen colour is not.
    if (!a.CustomColors.empty()) {
        fCustomColors.Clear();
        fCustomColors.AddStrings(a.CustomColors);
    }
    if (!a.Accepted)
        return false;
    fColor = a.Color;
    return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), fFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

void TFontDialog::SetFont(const TFont& V) {
    fFont->Assign(V);
}

bool TFontDialog::Execute() {
    TDialogRequest r;
    r.Kind = TDialogKind::dkFont;
    // The font goes out at 96 pixels to the inch and ToFont scales it back to the font's own
    // resolution.
    r.Font = FromFont(*fFont);
    r.FontOptions = fOptions;
    r.MinFontSize = fMinFontSize;
    r.MaxFontSize = fMaxFontSize;
    TDialogAnswer a = Run(r);
    if (!a.Accepted)
        return false;
    ToFont(a.Font, *fFont);
    return true;
}

bool PromptForFileName(std::string& FileName, const std::string& Filter, const std::string& DefaultExt,
                       const std::string& Title, const std::string& InitialDir, bool SaveDialog) {
    std::unique_ptr<TOpenDialog> d =
        SaveDialog ? std::make_unique<TSaveDialog>() : std::make_unique<TOpenDialog>();
    d->SetFilter(Filter);
    d->SetDefaultExt(DefaultExt);
    d->SetTitle(Title);
    // The path is split because the dialog takes folder and name apart. A given InitialDir wins
    // over the folder in FileName.
    const std::filesystem::path p(FileName);
    d->SetInitialDir(!InitialDir.empty() ? InitialDir
                                         : (p.has_parent_path() ? p.parent_path().string() : ""));
    d->SetFileName(p.filename().string());
    if (SaveDialog) {
        TOpenOptions o = d->Options();
        // The prompt is added to the options already there, so the component's other defaults stay
        // in force.
        o.Include(TOpenOption::ofOverwritePrompt);
        d->SetOptions(o);
    }
    if (!d->Execute())
        return false;
    // FileName is both the suggestion and the result, and changes only when the user accepts.
    FileName = d->FileName();
    return true;
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const std::vector<TMsgDlgBtn>& Buttons) {
    TDialogRequest r;
    r.Kind = TDialogKind::dkMessage;
    r.Message = Msg;
    r.MsgType = DlgType;
    r.Buttons = Buttons;
    return Dialogs().Execute(r).ModalResult;
}

void ShowMessage(const std::string& Msg) {
    MessageDlg(Msg, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
    TDialogRequest r;
    r.Kind = TDialogKind::dkInput;
    r.Title = Caption;
    r.Message = Prompt;
    // The caller's text is offered for editing and is replaced only after OK.
    r.Text = Value;
    const TDialogAnswer a = Dialogs().Execute(r);
    if (!a.Accepted)
        return false;
    Value = a.Text;
    return true;
}

bool SelectDirectory(const std::string& Caption, std::string& Directory) {
    TDialogRequest r;
    r.Kind = TDialogKind::dkFolder;
    r.Title = Caption;
    // The folder passed in is where the dialog opens, and it stays as it was when the user
    // cancels.
    r.InitialDir = Directory;
    const TDialogAnswer a = Dialogs().Execute(r);
    if (!a.Accepted || a.Files.empty())
        return false;
    Directory = a.Files.front();
    return true;
}

} // namespace rs
