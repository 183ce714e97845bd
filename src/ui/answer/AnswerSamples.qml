pragma Singleton
import QtQuick

// Sample structured answers of every presentation mode, for the answer
// gallery (`quimo --answer-gallery`) and the developer tab's card gallery.
// Paths are made up: opening one finds nothing.
QtObject {
    readonly property string home: "/home/you/Documents"
    readonly property var all: [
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
}
