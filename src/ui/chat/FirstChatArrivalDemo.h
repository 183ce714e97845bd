#pragma once

#include "ui/banner/BannerModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quimo::chatui {

// The still banner the guided first chat's lesson shows under its first
// sentence: a file waiting for a choice, with Speak, Type, Auto and Stash
// that do nothing. Nothing in it reacts.
class FirstChatArrivalDemo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::BannerModel *banner READ banner CONSTANT)

public:
    explicit FirstChatArrivalDemo(QObject *parent = nullptr);
    BannerModel *banner() { return &m_banner; }

    static inline const QString kFilename = QStringLiteral("Kyoto Hotel Confirmation.pdf");

private:
    BannerModel m_banner;
};

} // namespace quimo::chatui
