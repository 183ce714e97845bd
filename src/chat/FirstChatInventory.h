#pragma once

#include "agent/AgentServices.h"
#include "agent/DurableMove.h"
#include "core/Json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quimo::chat {

// A bounded sample of one folder's loose files, as the guided first chat
// shows it to the service and fences its sort with: the first 25 regular
// files among the first 200 visible entries, at most 12,000 bytes of names
// written as JSON strings, within 0.4 seconds. Sub-folders, links, hidden
// entries and names that are not valid UTF-8 are never taken.
struct FirstChatInventory {
    QString path;       // the folder's canonical path
    QStringList files;  // names, in code-point order of their composed form
    bool sampled = false; // a limit stopped the sample before the end
    // The identity of each taken file, by its full path.
    QMap<QString, agent::SourceIdentity> identities;

    static constexpr int kEntryLimit = 200;
    static constexpr int kFileLimit = 25;
    static constexpr int kNameBytes = 12000;
    static constexpr int kMilliseconds = 400;

    // Samples `path`, which must be a folder (not a link) inside `roots`.
    // Blocking: call it off the main thread. The error says what failed.
    static std::expected<FirstChatInventory, QString> inspect(const QString &path, const QStringList &roots);

    // The stored form inside the guide's record; "modified" as seconds since
    // 1 January 2001 UTC, left out when unknown.
    json toJson() const;
    // Nothing when a required key is missing or of the wrong type.
    static std::optional<FirstChatInventory> fromJson(const json &value);

    bool operator==(const FirstChatInventory &) const = default;
};

// The guided first chat's account: a digest of the service credential, so
// that work started under one credential is dropped under another.
class KeychainAccount : public agent::AccountSource
{
public:
    std::optional<QString> accountID() const override { return current(); }
    // SHA-256 of the credential's UTF-8 bytes in lower-case hex; nothing
    // when no credential is stored, it is empty, or the keychain fails.
    static std::optional<QString> current();
    static QString digest(const QString &credential);
};

// The fence of the guided sort: the accepted folder and the files sampled
// in it. Every tool call of that one turn is put to `rejection` first; a
// change of content access or of the account refuses everything after it.
class FirstChatScope
{
public:
    FirstChatScope(const FirstChatInventory &inventory, quint64 epoch, std::optional<QString> account,
                   std::shared_ptr<const agent::AccountSource> accounts);

    // The error text posted back for a call that leaves the scope; nothing
    // when it may run.
    std::optional<QString> rejection(const QString &tool, const json &args) const;
    // The inventory's identity of a file, by canonical path.
    std::optional<agent::SourceIdentity> identity(const QString &canonicalPath) const;
    quint64 epoch() const { return m_epoch; }
    std::optional<QString> account() const { return m_account; }
    const QString &root() const { return m_root; }

    // {"error":"Outside the accepted first-folder scope. ..."} written compactly.
    static QString rejectionText();
    // A path argument as the fence compares it: "~" expanded, canonical, and
    // reached through no link (its canonical and standardised forms agree).
    static std::optional<QString> normalised(const json &value);

private:
    QString m_root;
    QSet<QString> m_sources;
    quint64 m_epoch = 0;
    std::optional<QString> m_account;
    QMap<QString, agent::SourceIdentity> m_identities;
    std::shared_ptr<const agent::AccountSource> m_accounts;
};

} // namespace quimo::chat
