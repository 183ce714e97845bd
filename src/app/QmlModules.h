#pragma once

// The application's QML modules are static plugins: a program that loads the
// main window includes this once, in one source file, and links the plugins.
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ArrivalPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_StashPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BugReportPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DevPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_MainPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BuilderPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)
