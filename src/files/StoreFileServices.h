#pragma once

#include "store/ChatMoveJournal.h"
#include "store/DataStoreFileServices.h"

namespace quimo {

// The file-access layer's answers to the data store below it: the access
// gate, the identity of a recorded file, the approved roots and the checks of
// a move. The application installs it once at start-up (install()).
class StoreFileServices final : public DataStoreFileServices, public ChatMoveJournalServices
{
public:
    bool permits(const QString &path) const override;
    std::optional<QString> historicalPath(const HistoryEntry &entry) const override;
    bool recordCurrentIdentity(const QString &path, HistoryEntry &entry) const override;
    bool recordMovedIdentity(const QString &path, HistoryEntry &entry) const override;
    QString canonicalPath(const QString &path) const override;

    QStringList approvedRoots() const override;
    std::optional<QString> validatedPath(const QString &path, const QStringList &roots) const override;
    bool permitsTransfer(const QString &source, const QString &destination) const override;

    // Installs one instance as both services.
    static void install();
};

} // namespace quimo
