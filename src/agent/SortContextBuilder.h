#pragma once

#include "service/SortRequestBody.h"
#include "store/ProjectSnapshot.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quimo {
class UserDefaults;
}

namespace quimo::agent {

// The context sent with every sort request and chat turn: who the user is,
// today's date, the folders we may work in and their top level, the
// remembered facts and the projects with their rules.
namespace SortContextBuilder {

struct Inputs {
    QString annotatedTree; // one folder per line, "~" for home, project roots marked "  (project)"
    std::optional<QString> memoryContext;
    std::vector<ProjectSnapshot> projects;
    bool contentAccessEnabled = false;
    bool forChat = false;
    QDate today = QDate::currentDate();
    QLocale locale = QLocale::system();
};

SortContext build(const Inputs &inputs, const UserDefaults &defaults);

// The folders the model may be told about, in stored order: the broad roots
// in whole-computer mode, else "approvedFolders" as every reader takes it
// (AccessSettings::pathList).
QStringList approvedFoldersList(const UserDefaults &defaults);

// The parts of the context, for their callers and tests.
QString quimoRoot(const QString &annotatedTree);
QString inboxList(const QStringList &folders);
QString topLevelTree(const QString &annotatedTree, const QStringList &folders);

} // namespace SortContextBuilder
} // namespace quimo::agent
