// Which action class each toolbar button and drop-down item makes: the factories of the
// action families, by class name.
#include "rsxactions_modes.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxtoolbars.h"

namespace rs {

std::map<std::string, TRSToolbarActionCreator> StandardToolbarActionCreators() {
    std::map<std::string, TRSToolbarActionCreator> c;
    for (const TRSActionDef& d : ModeActionDefs()) {
        const std::string name = d.ClassName;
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
    return c;
}

} // namespace rs
