import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects
import Quimo.Rules

// The rules of one project folder as one form: date subfolders, notes, file
// types, keywords, filename patterns, naming schemes, the copy / paste /
// apply row, the advanced rules and the save bar. Everything it decides is in
// RuleEditorModel; the slot contract of the Projects screen fills the inputs.
Item {
    id: panel
    property ProjectsServices services: null
    property var project: ({})
    property var folder: ({})
    property bool embedded: false
    property RuleActionHost ruleActionHost: null
    // The screen whose folder tree "Apply to subfolders" walks; given to
    // every editor the Projects screen shows.
    property ProjectsScreenModel screen: null
    // The editor of the chosen folder is guarded (see RuleEditorModel); the
    // root's editor in the project settings is not.
    property bool guarded: true
    readonly property RuleEditorModel editor: model
    readonly property int blockSignal: screen && guarded ? screen.blockSignal : 0

    implicitHeight: embedded ? sections.implicitHeight : 400

    RuleEditorModel {
        id: model
        services: panel.services
        project: panel.project
        folder: panel.folder
        screen: panel.screen
        guarded: panel.guarded
        ruleActionHost: panel.ruleActionHost
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        interactive: !panel.embedded
        contentWidth: width
        contentHeight: sections.implicitHeight + (panel.embedded ? 0 : 32)
        clip: !panel.embedded
        boundsBehavior: Flickable.StopAtBounds

        // The control Tab lands on is scrolled into view; embedded, the
        // owner's own scrolled area keeps it in sight.
        FocusInView { flickable: scroller; active: scroller.interactive }

        Column {
            id: sections
            objectName: "ruleSections"
            x: panel.embedded ? 0 : 16
            y: panel.embedded ? 0 : 16
            width: scroller.width - 2 * x
            spacing: 20

            // Date subfolders.
            Column {
                width: parent.width
                spacing: 4
                Item {
                    width: parent.width
                    height: chronoSwitch.height * 0.7
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        SymbolIcon { name: "calendar"; size: 11; color: "white"; opacity: 0.35; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "Date subfolders"; font: Design.caption; color: Qt.rgba(1, 1, 1, 0.55) }
                    }
                    GlassToggle {
                        id: chronoSwitch
                        objectName: "chronoSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        scale: 0.7
                        isOn: model.isChronoEnabled
                        onToggled: on => model.isChronoEnabled = on
                    }
                }
                GlassSegmentedControl {
                    objectName: "chronoPicker"
                    visible: model.isChronoEnabled
                    width: parent.width
                    options: ["day", "month", "year"]
                    labels: o => o === "day" ? "Day" : o === "month" ? "Month" : "Year"
                    selection: model.chronoDateFormat
                    onActivated: o => model.chronoDateFormat = o
                }
            }

            // Notes.
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Notes"; isHighlighted: true }
                GlassInput {
                    objectName: "notesField"
                    width: parent.width
                    placeholder: "What belongs in this folder?"
                    characterLimit: 100
                    text: model.folderNotes
                    onEdited: t => model.folderNotes = t
                }
            }

            TagSection {
                objectName: "extensionSection"
                title: "File Types"
                cap: 10
                mono: true
                placeholder: "Add extension (e.g. .pdf)"
                tags: model.extensions
                normalize: t => panel.editor.normalizedExtension(t)
                onEdited: list => model.extensions = list
            }
            TagSection {
                objectName: "keywordSection"
                title: "Keywords"
                cap: 20
                placeholder: "Add keyword (e.g. invoice)"
                tags: model.keywords
                onEdited: list => model.keywords = list
            }

            // Filename patterns.
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Filename Patterns" }
                GlassInput {
                    objectName: "pattern0"
                    width: parent.width
                    placeholder: "Example filename"
                    text: model.patternExamples[0] ?? ""
                    onEdited: t => model.setPatternExample(0, t)
                }
                Repeater {
                    model: panel.editor.showsExtraPatterns ? [1, 2] : []
                    GlassInput {
                        required property int modelData
                        objectName: "pattern" + modelData
                        width: parent.width
                        placeholder: "Example filename " + (modelData + 1)
                        text: panel.editor.patternExamples[modelData] ?? ""
                        onEdited: t => panel.editor.setPatternExample(modelData, t)
                    }
                }
                TextLink {
                    objectName: "addMorePatterns"
                    visible: !model.showsExtraPatterns
                    label: "+ Add more examples"
                    onClicked: model.addMorePatterns()
                }
            }

            // Naming schemes.
            Column {
                width: parent.width
                spacing: 12
                Item {
                    width: parent.width
                    height: namingTitle.height
                    SectionLabel { id: namingTitle; label: "Naming Schemes" }
                    Counter {
                        objectName: "namingCounter"
                        anchors.right: parent.right
                        visible: model.namingSlotsVisible >= 2
                        count: model.namingSlotsVisible
                        cap: 10
                    }
                }
                Repeater {
                    model: panel.editor.namingSlotsVisible
                    Column {
                        required property int index
                        width: parent.width
                        spacing: 4
                        topPadding: 2
                        bottomPadding: 2
                        GlassInput {
                            objectName: "namingExample" + index
                            width: parent.width
                            placeholder: panel.editor.namingSlotPlaceholder(index)
                            text: panel.editor.namingExamples[index] ?? ""
                            onEdited: t => panel.editor.setNamingExample(index, t)
                        }
                        GlassInput {
                            objectName: "namingDescription" + index
                            width: parent.width
                            placeholder: "Describe this scheme (e.g. monthly statement)"
                            characterLimit: 100
                            text: panel.editor.namingDescriptions[index] ?? ""
                            onEdited: t => panel.editor.setNamingDescription(index, t)
                        }
                    }
                }
                TextLink {
                    objectName: "addNamingSlot"
                    visible: model.namingSlotsVisible < 10
                    label: "+ Add another scheme"
                    onClicked: model.addNamingSlot()
                }
            }

            // Copy, paste, apply.
            Column {
                width: parent.width
                spacing: 8
                Row {
                    width: parent.width
                    spacing: 8
                    RuleActionButton {
                        objectName: "copyRules"
                        width: (parent.width - 8) / 2
                        label: model.showCopiedFlash ? "Copied" : "Copy rules"
                        symbol: model.showCopiedFlash ? "checkmark" : "doc"
                        tint: model.showCopiedFlash ? "#4ade80" : "transparent"
                        onClicked: model.copy()
                    }
                    RuleActionButton {
                        objectName: "pasteRules"
                        width: (parent.width - 8) / 2
                        label: "Paste rules"
                        symbol: "doc.on.clipboard"
                        onClicked: model.requestPaste()
                    }
                }
                RuleActionButton {
                    objectName: "applyRules"
                    width: parent.width
                    label: "Apply to subfolders"
                    symbol: "square.stack.3d.up"
                    tint: "#FF453A"
                    onClicked: model.requestApply()
                }
            }

            // Advanced.
            Column {
                width: parent.width
                spacing: 12
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    objectName: "advancedHeader"
                    width: parent.width
                    height: 18
                    onClicked: model.showAdvanced = !model.showAdvanced
                    contentItem: Row {
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.right"
                            size: 9
                            color: "white"
                            opacity: 0.3
                            rotation: model.showAdvanced ? 90 : 0
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "ADVANCED"
                            font.family: Design.micro.family
                            font.pixelSize: Design.micro.pixelSize
                            font.weight: Design.micro.weight
                            font.letterSpacing: 0.8
                            color: Qt.rgba(1, 1, 1, 0.2)
                        }
                    }
                }
                TagSection {
                    objectName: "sourceSection"
                    visible: model.showAdvanced
                    title: "Source Domains"
                    cap: 10
                    mono: true
                    placeholder: "Add domain (e.g. bank.example.com)"
                    tags: model.sourceDomains
                    onEdited: list => model.sourceDomains = list
                }
                Column {
                    visible: model.showAdvanced
                    width: parent.width
                    spacing: 4
                    SwitchTitle {
                        title: "Date Range"
                        switchName: "dateRangeSwitch"
                        on: model.hasDateRange
                        onToggled: v => model.hasDateRange = v
                    }
                    Row {
                        visible: model.hasDateRange
                        spacing: 8
                        GlassInput {
                            objectName: "startDay"
                            width: 110
                            placeholder: "From"
                            text: model.startDay
                            onEdited: t => model.setDayText(false, t)
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "to"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
                        GlassInput {
                            objectName: "endDay"
                            width: 110
                            placeholder: "To"
                            text: model.endDay
                            onEdited: t => model.setDayText(true, t)
                        }
                    }
                }
                Column {
                    visible: model.showAdvanced
                    width: parent.width
                    spacing: 4
                    SwitchTitle {
                        title: "Size Threshold"
                        switchName: "sizeSwitch"
                        on: model.hasSizeThreshold
                        onToggled: v => model.hasSizeThreshold = v
                    }
                    Row {
                        visible: model.hasSizeThreshold
                        spacing: 8
                        GlassInput {
                            objectName: "minSize"
                            width: 80
                            placeholder: "Min MB"
                            text: model.minSizeMB
                            onEdited: t => model.minSizeMB = t
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "to"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
                        GlassInput {
                            objectName: "maxSize"
                            width: 80
                            placeholder: "Max MB"
                            text: model.maxSizeMB
                            onEdited: t => model.maxSizeMB = t
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "MB"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
                    }
                }
            }

            // Save bar.
            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "ruleError"
                    visible: model.errorMessage !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: model.errorMessage
                    font: Design.small
                    color: "#F87171"
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AbstractButton {
                        // Where the keyboard is, and Return presses it as Space does.
                        FocusRing {}
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                        objectName: "discardRules"
                        visible: !model.isSaved
                        enabled: !model.busy
                        implicitWidth: discardText.implicitWidth + 24
                        implicitHeight: discardText.implicitHeight + 14
                        onClicked: model.discard()
                        Accessible.name: "Discard"
                        Accessible.onPressAction: if (enabled) clicked()
                        background: Rectangle { radius: 6; color: Qt.rgba(0.973, 0.443, 0.443, 0.15) }
                        contentItem: Text {
                            id: discardText
                            text: "Discard"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.family: Design.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "#F87171"
                        }
                    }
                    AbstractButton {
                        // Where the keyboard is, and Return presses it as Space does.
                        FocusRing {}
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                        id: saveButton
                        objectName: "saveRules"
                        enabled: !model.isSaved && !model.busy
                        implicitWidth: saveContent.implicitWidth + 28
                        implicitHeight: saveContent.implicitHeight + 14
                        onClicked: model.requestSave()
                        Accessible.name: model.isSaved ? "Saved" : "Save Rules"
                        Accessible.onPressAction: if (saveButton.enabled) saveButton.clicked()
                        transform: Translate { id: saveShift }
                        WiggleAnimation { id: wiggle; shift: saveShift }
                        Connections {
                            target: panel
                            function onBlockSignalChanged() { wiggle.restart() }
                        }
                        background: Rectangle {
                            radius: 6
                            color: model.isSaved ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0.29, 0.871, 0.502, 0.12)
                            border.width: 0.5
                            border.color: model.isSaved ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0.29, 0.871, 0.502, 0.25)
                        }
                        contentItem: Item {
                            implicitWidth: saveContent.implicitWidth
                            implicitHeight: saveContent.implicitHeight
                            Row {
                                id: saveContent
                                anchors.centerIn: parent
                                spacing: 6
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: model.isSaved ? "checkmark" : "square.and.arrow.down"
                                    size: 11
                                    color: "white"
                                    opacity: model.isSaved ? 0.3 : 0.75
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "saveLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: model.isSaved ? "Saved" : "Save Rules"
                                    font.family: Design.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, model.isSaved ? 0.3 : 0.75)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // A tag list with its title and its count (shown once it holds a tag).
    component TagSection: Column {
        id: tagSection
        property string title
        property int cap
        property bool mono: false
        property string placeholder
        property var tags: []
        property var normalize: null
        signal edited(var list)
        width: sections.width
        spacing: 4
        Item {
            width: parent.width
            height: label.height
            SectionLabel { id: label; label: tagSection.title }
            Counter {
                anchors.right: parent.right
                visible: tagSection.tags.length > 0
                count: tagSection.tags.length
                cap: tagSection.cap
            }
        }
        TagInput {
            width: parent.width
            placeholder: tagSection.placeholder
            isMono: tagSection.mono
            limit: tagSection.cap
            tags: tagSection.tags
            normalize: tagSection.normalize
            onTagsEdited: list => tagSection.edited(list)
        }
    }

    component Counter: Text {
        textFormat: Text.PlainText
        property int count
        property int cap
        objectName: "counter"
        text: count + "/" + cap
        font: Design.micro
        color: Qt.rgba(1, 1, 1, count >= cap ? 0.6 : 0.25)
    }

    component TextLink: AbstractButton {
        property string label
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        contentItem: Text {
            id: linkText
            textFormat: Text.PlainText
            text: parent.label
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.25)
        }
    }

    component SwitchTitle: Item {
        id: switchTitle
        property string title
        property string switchName
        property bool on
        signal toggled(bool value)
        width: sections.width
        height: titleLabel.height
        SectionLabel { id: titleLabel; label: switchTitle.title }
        GlassToggle {
            objectName: switchTitle.switchName
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: -6
            scale: 0.7
            isOn: switchTitle.on
            onToggled: v => switchTitle.toggled(v)
        }
    }

    component RuleActionButton: AbstractButton {
        id: actionButton
        property string label
        property string symbol
        property color tint: "transparent"
        readonly property bool tinted: tint.a > 0
        implicitHeight: actionContent.implicitHeight + 14
        Accessible.name: label
        Accessible.onPressAction: if (enabled) clicked()
        background: Rectangle {
            radius: 6
            color: actionButton.tinted ? Qt.rgba(actionButton.tint.r, actionButton.tint.g, actionButton.tint.b, 0.1) : Qt.rgba(1, 1, 1, 0.04)
            border.width: 0.5
            border.color: actionButton.tinted ? Qt.rgba(actionButton.tint.r, actionButton.tint.g, actionButton.tint.b, 0.25) : Qt.rgba(1, 1, 1, 0.06)
        }
        contentItem: Item {
            implicitHeight: actionContent.implicitHeight
            Row {
                id: actionContent
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: actionButton.symbol
                    size: 11
                    color: actionButton.tinted ? actionButton.tint : "white"
                    opacity: actionButton.tinted ? 1 : 0.45
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: actionButton.label
                    font: Design.small
                    color: actionButton.tinted ? actionButton.tint : Qt.rgba(1, 1, 1, 0.45)
                }
            }
        }
    }
}
