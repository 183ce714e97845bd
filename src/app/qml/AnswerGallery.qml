import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Answer

// Every presentation of a structured answer, in a chat message (left) and in
// the banner (right), so that one screenshot shows them all. Opened by
// `quimo --answer-gallery`.
ApplicationWindow {
    id: window
    width: 1000
    height: 1400
    visible: true
    title: "Quimo answer gallery"
    color: Design.windowBackground

    readonly property string home: "/home/you/Documents"
    readonly property var samples: [
        { title: "One file", p: { mode: "files", files: [{ path: home + "/Quarterly report.pdf" }] } },
        { title: "One folder", p: { mode: "folders", folders: [{ path: home + "/Projects" }] } },
        { title: "Rows", p: { mode: "folders", folders: [{ path: home + "/Invoices" }],
                              files: [{ path: home + "/notes.txt" }, { path: home + "/run.sh", label: "holiday.jpg" },
                                      { path: home + "/budget.xlsx" }] } },
        { title: "Grouped files (chat only)", p: { mode: "files", summary: "Three invoices are overdue; the rest are paid.",
             groups: [{ label: "Overdue", emphasis: true, items: [{ path: home + "/inv-1.pdf" }, { path: home + "/inv-2.pdf" },
                        { path: home + "/inv-3.pdf" }, { path: home + "/inv-4.pdf" }], more_count: 6 },
                      { label: "Paid", items: [{ path: home + "/inv-5.pdf" }] }],
             files: [{ path: home + "/inv-1.pdf" }, { path: home + "/inv-2.pdf" }] } },
        { title: "Answer", p: { mode: "answer", answer: { context: "Spent on groceries in March", hero: "$1,284.50",
             subtext: "across 23 receipts", body: "Most of it went to the weekly shop; two larger orders were for the party.",
             source: { path: home + "/receipts.csv" },
             breakdown: [{ label: "Weekly shop", value: "$912.10" }, { label: "Party", value: "$301.40", emphasis: true },
                         { label: "Market", value: "$48.00" }, { label: "Bakery", value: "$23.00" },
                         { label: "Other", value: "$0.00" }, { label: "Refunds", value: "-$0.00" }],
             total: { label: "Total", value: "$1,284.50" } } } },
        { title: "One card", p: { mode: "cards", cards: [{ title: "Flight to Lisbon", subtitle: "Friday 12 June",
             blocks: [{ type: "keyvalue", label: "Gate", value: "B12" }, { type: "text", text: "Boarding closes 20 minutes before departure." },
                      { type: "list", heading: "Bring", ordered: true, items: ["Passport", "Boarding pass", "Charger"] },
                      { type: "badge", text: "On time" }], source: { path: home + "/ticket.pdf" } }] } },
        { title: "Three cards", p: { mode: "cards", cards: [
             { title: "Rent", blocks: [{ type: "keyvalue", label: "Due", value: "1 July" }] },
             { title: "Power", blocks: [{ type: "list", items: ["Meter read", "Bill paid"] }] },
             { title: "Water", blocks: [{ type: "badge", text: "Paid" }] }] } }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: grid.implicitHeight + 32
        clip: true
        GridLayout {
            id: grid
            x: 16
            y: 16
            width: window.width - 32
            columns: 2
            columnSpacing: 24
            rowSpacing: 12
            Text { text: "Chat"; font: Design.title; color: Qt.rgba(1, 1, 1, 0.95) }
            Text { text: "Banner"; font: Design.title; color: Qt.rgba(1, 1, 1, 0.95) }
            Repeater {
                model: window.samples.length * 2
                delegate: GlassSurface {
                    id: pane
                    required property int index
                    readonly property var sample: window.samples[Math.floor(index / 2)]
                    depth: Design.Card
                    Layout.preferredWidth: index % 2 === 0 ? 440 : 400
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: column.implicitHeight + 24
                    Column {
                        id: column
                        x: 12
                        y: 12
                        width: pane.width - 24
                        spacing: 8
                        SectionLabel { label: pane.sample.title }
                        PresentationView {
                            width: column.width
                            model: PresentationModel {
                                chat: pane.index % 2 === 0
                                json: JSON.stringify(pane.sample.p)
                            }
                        }
                    }
                }
            }
        }
    }
}
