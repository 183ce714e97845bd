#pragma once

#include <QString>
#include <QStringList>

namespace quimo::chat {

// The teasing line under the empty chat's greeting.
namespace ChatGreetings {

// The lines that are always candidates, and those about piling-up files
// that join them once the inbox holds three files or more.
const QStringList &generalLines();
const QStringList &inboxLines();
// The candidates for an inbox of that many visible files.
QStringList candidates(int inboxFileCount);
// One candidate, drawn uniformly at random.
QString pick(int inboxFileCount);

} // namespace ChatGreetings
} // namespace quimo::chat
