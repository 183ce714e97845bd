#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quimo::PPTXText {

// The slide text of a presentation package, each slide that has text headed
// "[Slide n]" (n its position in the presentation's own slide list, or in the
// order of the slide part numbers when that list cannot be read). At most
// `maxChars` UTF-16 code units, cut between characters; nothing for a damaged
// package, one without slide text, or XML that declares a DTD.
std::optional<QString> extract(QByteArrayView file, qsizetype maxChars);

// A relationship target of the presentation part as a package path.
std::optional<QString> resolveTarget(const QString &target);

} // namespace quimo::PPTXText
