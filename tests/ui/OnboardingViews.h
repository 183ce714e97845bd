#pragma once

// Shows an onboarding shell offscreen over real settings, and keeps a picture
// of it when QUIMO_SHOTS names a folder.

#include "store/SettingsManager.h"
#include "ui/design/SymbolImageProvider.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace quimo::test {

inline std::unique_ptr<QQuickView> showShell(const QString &file, SettingsManager &settings)
{
    auto view = std::make_unique<QQuickView>();
    installDesignSystem(*view->engine());
    view->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(&settings)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1100, 700);
    view->setColor(QColor(0x16, 0x16, 0x18));
    view->setSource(QUrl(QStringLiteral("qrc:/Quimo/Onboarding/") + file));
    if (view->status() != QQuickView::Ready)
        qWarning() << view->errors();
    view->show();
    return view;
}

inline void keepShot(QQuickView &view, const QString &name)
{
    QTest::qWait(450); // the slide and any access test settle
    if (const QByteArray dir = qgetenv("QUIMO_SHOTS"); !dir.isEmpty())
        view.grabWindow().save(QFile::decodeName(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace quimo::test
