/*
 * Shows a list of texts as radio buttons in a Qt group box. The item list and the chosen index are
 * the state that counts; adding an item or setting the columns throws the buttons away and builds
 * them again from that state. A user's click and a call from code meet in SetItemIndex, which
 * stores the index, moves the check mark and then raises OnClick.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include "controls_p.h"
#include "qtapp.h"

namespace rs {

namespace {

QGroupBox* MakeGroupBox() {
    EnsureGuiApplication();
    auto* box = new QGroupBox();
    new QGridLayout(box);
    return box;
}

QGroupBox* RadioBox(const TWinControl& C) {
    return qobject_cast<QGroupBox*>(C.Impl().Widget.data());
}

} // namespace

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeGroupBox())) {}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const {
    return RadioBox(*this)->title().toStdString();
}

void TRadioGroup::SetCaption(const std::string& V) {
    RadioBox(*this)->setTitle(QString::fromStdString(V));
}

void TRadioGroup::SetColumns(int32_t V) {
    fColumns = V < 1 ? 1 : V;
    Relayout();
}

std::string TRadioGroup::Item(int32_t Index) const {
    return Index >= 0 && Index < ItemCount() ? fItems[static_cast<size_t>(Index)] : std::string();
}

void TRadioGroup::AddItem(const std::string& Text) {
    fItems.push_back(Text);
    Relayout();
}

void TRadioGroup::SetItemIndex(int32_t V) {
    // An index outside the list means no choice: with 3 items both 3 and -5 end as -1.
    if (V < 0 || V >= ItemCount())
        V = -1;
    if (V == fItemIndex)
        return;
    fItemIndex = V;
    QGroupBox* box = RadioBox(*this);
    const auto buttons = box->findChildren<QRadioButton*>();
    fSetting = true;
    for (QRadioButton* b : buttons) {
        const int idx = b->property("rsIndex").toInt();
        // Qt refuses to uncheck the checked button of an exclusive set, so exclusivity is lifted
        // around setChecked; otherwise choosing -1 would leave the old mark.
        b->setAutoExclusive(false);
        b->setChecked(idx == fItemIndex);
        b->setAutoExclusive(true);
    }
    fSetting = false;
    if (OnClick)
        OnClick(this);
}

void TRadioGroup::Click(int32_t Index) {
    SetItemIndex(Index);
}

// The buttons are made anew for every change of the items or columns: rows = ceil (items /
// columns), item i in column i div rows, row i mod rows.
void TRadioGroup::Relayout() {
    QGroupBox* box = RadioBox(*this);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    for (QRadioButton* b : box->findChildren<QRadioButton*>())
        delete b;
    const int32_t n = ItemCount();
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so item 5 lands in row 2 of
    // column 1.
    const int32_t rows = n == 0 ? 0 : (n + fColumns - 1) / fColumns;
    for (int32_t i = 0; i < n; ++i) {
        auto* b = new QRadioButton(QString::fromStdString(fItems[static_cast<size_t>(i)]), box);
        b->setProperty("rsIndex", i);
        b->setChecked(i == fItemIndex);
        grid->addWidget(b, i % rows, i / rows);
        QObject::connect(b, &QRadioButton::clicked, box, [this, i](bool) {
            if (!fSetting) {
                // An exception from OnClick must not travel through Qt's signal code.
                try {
                    SetItemIndex(i);
                } catch (...) {
                }
            }
        });
    }
}

} // namespace rs
