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
// Each module once: its registration declared, and referenced.
#define QUIMO_QML_MODULES(module)                                                                                      \
    module(Design) module(Arrival) module(Content) module(Answer) module(Banner) module(Chat) module(History)            \
        module(Stash) module(BugReport) module(Dev) module(Dashboard) module(DragCopy) module(Transcript)               \
            module(Settings) module(Main) module(Projects) module(Tree) module(Builder) module(Rules) module(Onboarding)

#define QUIMO_DECLARE_QML_MODULE(name) void qml_register_types_Quimo_##name();
QUIMO_QML_MODULES(QUIMO_DECLARE_QML_MODULE)

#define QUIMO_REFER_TO_QML_MODULE(name) &qml_register_types_Quimo_##name,
[[gnu::used]] static void (*const kQuimoQmlModules[])() = {QUIMO_QML_MODULES(QUIMO_REFER_TO_QML_MODULE)};
