#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quimo::PPTXText {

// The slide text of a presentation package, each slide that has text headed
// "[Slide n]" (n its position in the presentation's own slide list, or in the
// order of the slide part numbers when that list cannot be read). At most
// `maxChars` user-perceived characters; nothing for a damaged package or one
// without slide text.
std::optional<QString> extract(QByteArrayView file, qsizetype maxChars);

// A relationship target of the presentation part as a package path.
std::optional<QString> resolveTarget(const QString &target);

} // namespace quimo::PPTXText
