// Which action class each toolbar button and drop-down item makes: the factories of the
// action families, by class name.
#include "rsformats.h"
#include "rsxactions_modes.h"
#include "rsxactions_pdf.h"
#include "rsxactions_richedit.h"
#include "rsxactions_view.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxactionsmulti.h"
#include "rsxtoolbars.h"

namespace rs {

// Goes through the action families one after another and stores one factory per class name.
// Assignment through c[name] means that a name listed by two families ends up with the factory of
// the later loop, so the loop order decides duplicates. The map is built anew on each call and
// returned by value.
std::map<std::string, TRSToolbarActionCreator> StandardToolbarActionCreators() {
    std::map<std::string, TRSToolbarActionCreator> c;
    for (const TRSActionDef& d : ModeActionDefs()) {
        const std::string name = d.ClassName;
        // The lambda keeps its own copy of name, because the loop variable is gone by the time a
        // factory is called. The catalogue item is ignored: name and owner are enough here.
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return NewModeAction(name, Owner);
        };
    }
    for (const TRSLayerActionDef& d : LayerActionDefs()) {
        const std::string name = d.Def.ClassName;
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return CreateLayerAction(name, Owner);
        };
    }
    for (const TRSLayerPropActionDef& d : LayerPropActionDefs()) {
        const std::string name = d.Def.ClassName;
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return CreateLayerPropAction(name, Owner);
        };
    }
    for (const TRSActionDef& d : ViewActionDefs()) {
        const std::string name = d.ClassName;
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return CreateViewAction(name, Owner);
        };
    }
    for (const TRSActionDef& d : PdfViewerActionDefs()) {
        const std::string name = d.ClassName;
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return CreatePdfViewerAction(name, Owner);
        };
    }
    for (const TRSActionDef& d : RichEditActionDefs()) {
        const std::string name = d.ClassName;
        c[name] = [name](TComponent* Owner, const TRSCatalogueItem*) -> std::unique_ptr<TComponent> {
            return CreateRichEditAction(name, Owner);
        };
    }
    return c;
}

// Sets the property a setup asks for, chosen by the real class of Action. An action of another
// class fails the dynamic_cast and stays as it was, so callers need not check the class first.
void ApplyCatalogueSetup(TComponent& Action, TRSCatalogueSetup Setup) {
    switch (Setup) {
    case TRSCatalogueSetup::csAllowEditing:
        if (auto* a = dynamic_cast<TRastrumViewMouseInteractLayers*>(&Action))
            a->SetAllowEditing(true);
        break;
    case TRSCatalogueSetup::csPdfFileType:
        // Opening offers PDF files only; saving starts at the PDF filter.
        if (auto* open = dynamic_cast<TRastrumViewPromptToOpen*>(&Action))
            open->SetLimitToFileType(ft::PDF);
        if (auto* save = dynamic_cast<TRastrumViewPromptToSave*>(&Action))
            save->SetDefaultFilter(ft::PDF);
        break;
    case TRSCatalogueSetup::csAutoSaveChanges:
        if (auto* a = dynamic_cast<TRastrumMViewProcAction*>(&Action))
            a->SetAutoSaveChanges(true);
        break;
    case TRSCatalogueSetup::csNone:
        break;
    }
}

// Takes the first non-separator member of the group with this class name, so a class listed twice
// gets the setup of its first entry. Without a match the answer is csNone, for which
// ApplyCatalogueSetup does nothing.
TRSCatalogueSetup RSDropDownMemberSetup(int32_t GroupID, const std::string& ClassName) {
    for (const TRSDropDownMember& m : RSDropDownGroup(GroupID, true))
        if (!m.IsSeparator() && ClassName == m.ClassName)
            return m.Setup;
    return TRSCatalogueSetup::csNone;
}

} // namespace rs
