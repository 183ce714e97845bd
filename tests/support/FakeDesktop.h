#pragma once

#include "platform/Revealer.h"

#include <QStringList>
#include <QUrl>

namespace quimo::test {

// Records what would have reached the desktop; ShowItems answers with the
// configured error (empty: success). Tests that use it link the platform area.
struct FakeDesktop {
    QStringList opened;
    QStringList shown;
    QString showItemsError;

    Revealer::Backend backend()
    {
        Revealer::Backend b;
        b.openUrl = [this](const QUrl &url) {
            opened.append(url.toLocalFile());
            return true;
        };
        b.showItems = [this](const QStringList &uris, std::function<void(const QString &)> done) {
            for (const QString &u : uris)
                shown.append(QUrl(u).toLocalFile());
            done(showItemsError);
        };
        return b;
    }
};

} // namespace quimo::test
