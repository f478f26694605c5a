#include "forms/fonts.h"

namespace forms {

NearMatches nearMatches(std::u16string_view family) {
    if (family == u"Monotype Corsiva") {
        return {{u"URW Chancery L", u"Z003", u"TeX Gyre Chorus"}, FontKind::Serif};
    }
    if (family == u"Book Antiqua") {
        return {{u"URW Palladio L", u"P052", u"TeX Gyre Pagella"}, FontKind::Serif};
    }
    if (family == u"MS Sans Serif") {
        // MS Sans Serif is narrower than its near matches: at full width "Base Address"
        // overflows its box.
        return {
            {u"Microsoft Sans Serif", u"Liberation Sans", u"DejaVu Sans"}, FontKind::SansSerif, 95};
    }
    if (family == u"Arial Narrow") {
        return {{u"Liberation Sans Narrow", u"Nimbus Sans Narrow", u"DejaVu Sans Condensed"},
                FontKind::SansSerif};
    }
    if (family == u"Tahoma") {
        // Tahoma sets a little narrower than Liberation Sans; at full width the dialog's
        // caption takes a third line its box has no room for.
        return {{u"Liberation Sans", u"DejaVu Sans"}, FontKind::SansSerif, 97};
    }
    return {};
}

} // namespace forms
