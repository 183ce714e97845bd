import QtQuick
import QtQuick.Controls

// The multi-line editor of every form: Tab and Shift+Tab move on through the
// form, as in every desktop form, so what is written here never holds a tab.
// (X sends Shift+Tab as Backtab, some input methods as Tab with Shift held.)
TextArea {
    id: area

    function moveFocus(forward, event) {
        event.accepted = true
        const next = area.nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onTabPressed: event => moveFocus(!(event.modifiers & Qt.ShiftModifier), event)
    Keys.onBacktabPressed: event => moveFocus(false, event)
}
