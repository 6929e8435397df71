#pragma once
// Combo boxes whose entries the owner draws on a class-library canvas: the open list's entries
// and, in the closed box, the chosen one. Shared by the form host's combo boxes and
// TComboBox (controls.h). Only platform/*.cpp include it.
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <utility>

#include "graphics.h"
#include "qt_p.h"

namespace rs {

// Draws entry Index: Draw runs on a bitmap of Size filled with the palette's colours for the
// state (selected or not), the font's colour set to match; Guard wraps the call so that no
// exception leaves it.
inline QImage DrawOwnerDrawnEntry(const std::function<void(TCanvas&, int32_t, const TRect&, bool)>& Draw,
                                  const std::function<void(std::function<void()>)>& Guard, int Index,
                                  QSize Size, bool Selected, const QPalette& Palette) {
    TBitmap bmp(std::max(Size.width(), 1), std::max(Size.height(), 1), TPixelFormat::pf24bit);
    TCanvas& c = *bmp.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(FromQColor(Palette.color(Selected ? QPalette::Highlight : QPalette::Base)));
    c.Font().SetColor(FromQColor(Palette.color(Selected ? QPalette::HighlightedText : QPalette::Text)));
    c.FillRect(TRect{0, 0, bmp.Width(), bmp.Height()});
    Guard([&] {
        if (Draw)
            Draw(c, Index, TRect{0, 0, bmp.Width(), bmp.Height()}, Selected);
    });
    return TBitmapAccess::ToImage32(bmp);
}

// What an owner-drawn combo box asks its owner: the picture of an entry (a null image: the
// style draws it) and the entries' height (0 or less: the style's).
struct TOwnerDrawnEntries {
    std::function<QImage(int Index, QSize Size, bool Selected, const QPalette& Palette)> Picture;
    std::function<int()> ItemHeight;
};

// The open list of an owner-drawn combo box.
class TOwnerDrawnItems : public QStyledItemDelegate {
  public:
    TOwnerDrawnItems(TOwnerDrawnEntries Entries, QObject* Parent)
        : QStyledItemDelegate(Parent), fEntries(std::move(Entries)) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        if (const int h = fEntries.ItemHeight ? fEntries.ItemHeight() : 0; h > 0)
            s.setHeight(h);
        return s;
    }
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        const QImage img = fEntries.Picture
                               ? fEntries.Picture(Index.row(), Option.rect.size(), selected, Option.palette)
                               : QImage();
        if (img.isNull())
            QStyledItemDelegate::paint(P, Option, Index);
        else
            P->drawImage(Option.rect.topLeft(), img);
    }

  private:
    TOwnerDrawnEntries fEntries;
};

// A combo box whose chosen entry, in the closed box, is drawn by the owner too.
class TOwnerDrawnCombo : public QComboBox {
  public:
    TOwnerDrawnCombo(TOwnerDrawnEntries Entries, QWidget* Parent) : QComboBox(Parent), fEntries(Entries) {
        setItemDelegate(new TOwnerDrawnItems(std::move(Entries), this));
    }
    // Runs when the open list closes, chosen or not.
    std::function<void()> ListClosed;
    void hidePopup() override {
        QComboBox::hidePopup();
        if (ListClosed)
            ListClosed();
    }

  protected:
    void paintEvent(QPaintEvent* E) override {
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QRect r =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        QPalette palette = this->palette();
        if (!isEnabled())
            palette.setCurrentColorGroup(QPalette::Disabled);
        const QImage img = currentIndex() >= 0 && fEntries.Picture
                               ? fEntries.Picture(currentIndex(), r.size(), false, palette)
                               : QImage();
        if (img.isNull() && currentIndex() >= 0) {
            p.end();
            QComboBox::paintEvent(E);
            return;
        }
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        if (!img.isNull())
            p.drawImage(r.topLeft(), img);
    }

  private:
    TOwnerDrawnEntries fEntries;
};

} // namespace rs
