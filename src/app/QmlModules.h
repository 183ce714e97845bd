#pragma once

// The application's QML modules, linked with the program that loads the main
// window (included once, in one source file). Each module registers itself
// with QML when its registration is linked in, and its types when a window
// first imports it; the references below pull each registration in. They are
// not imported as static plugins: every plugin lookup of the toolkit's (the
// platform, the accessibility of each new kind of object, image formats)
// reads the description of every static plugin in the program again, and
// twenty of them cost the start a millisecond and more. The tests import the
// plugins instead, which comes to the same for them.
void qml_register_types_Quimo_Design();
void qml_register_types_Quimo_Arrival();
void qml_register_types_Quimo_Content();
void qml_register_types_Quimo_Answer();
void qml_register_types_Quimo_Banner();
void qml_register_types_Quimo_Chat();
void qml_register_types_Quimo_History();
void qml_register_types_Quimo_Stash();
void qml_register_types_Quimo_BugReport();
void qml_register_types_Quimo_Dev();
void qml_register_types_Quimo_Dashboard();
void qml_register_types_Quimo_DragCopy();
void qml_register_types_Quimo_Transcript();
void qml_register_types_Quimo_Settings();
void qml_register_types_Quimo_Main();
void qml_register_types_Quimo_Projects();
void qml_register_types_Quimo_Tree();
void qml_register_types_Quimo_Builder();
void qml_register_types_Quimo_Rules();
void qml_register_types_Quimo_Onboarding();

[[gnu::used]] static void (*const kQuimoQmlModules[])() = {
    &qml_register_types_Quimo_Design,
    &qml_register_types_Quimo_Arrival,
    &qml_register_types_Quimo_Content,
    &qml_register_types_Quimo_Answer,
    &qml_register_types_Quimo_Banner,
    &qml_register_types_Quimo_Chat,
    &qml_register_types_Quimo_History,
    &qml_register_types_Quimo_Stash,
    &qml_register_types_Quimo_BugReport,
    &qml_register_types_Quimo_Dev,
    &qml_register_types_Quimo_Dashboard,
    &qml_register_types_Quimo_DragCopy,
    &qml_register_types_Quimo_Transcript,
    &qml_register_types_Quimo_Settings,
    &qml_register_types_Quimo_Main,
    &qml_register_types_Quimo_Projects,
    &qml_register_types_Quimo_Tree,
    &qml_register_types_Quimo_Builder,
    &qml_register_types_Quimo_Rules,
    &qml_register_types_Quimo_Onboarding,
};
