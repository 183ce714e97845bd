#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace quimo {

// The application's settings document: a typed JSON object at
// $XDG_CONFIG_HOME/Quimo/defaults.json. Booleans, integers, doubles, strings,
// dates, data values, arrays and dictionaries each keep their own type across a
// save and a load (see the README for the file format).
//
// Every write is saved at once, atomically. Thread-safe; `changed` is emitted
// after each write (also when the new value equals the old one), from the
// writing thread, so receivers on other threads get it queued.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The process-wide instance over the standard file, made on first use.
    static UserDefaults &standard();
    // Drops the standard instance so the next call reads the file anew (tests
    // that change HOME use this).
    static void resetStandard();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    QStringList keys() const;
    // The stored value in its own type, or an invalid QVariant.
    QVariant value(const QString &key) const;

    // Typed reads with the usual lenient conversions: numbers read as Booleans
    // (non-zero is true) and the other way round, numeric strings as numbers.
    // A missing key or a value of another kind gives the fallback.
    bool boolValue(const QString &key, bool fallback = false) const;
    // A Boolean as a hand-edited file spells it: true or false, the texts
    // "true" and "false" (any case, blanks around them allowed), or the
    // numbers 1 and 0. Nothing for a missing key or any other value.
    std::optional<bool> spelledBool(const QString &key) const;
    qint64 integerValue(const QString &key, qint64 fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    // Null when the value is not an array of strings only.
    std::optional<QStringList> stringListValue(const QString &key) const;
    QDateTime dateValue(const QString &key) const;
    QByteArray dataValue(const QString &key) const;
    QVariantList arrayValue(const QString &key) const;
    QVariantMap dictionaryValue(const QString &key) const;

    // Stores the value (an invalid QVariant removes the key). Accepted: bool,
    // any integer type, float and double, QString, QDateTime, QByteArray,
    // QStringList, QVariantList and QVariantMap of these. Anything else is
    // refused with a log line and false.
    bool setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Stores the value at once for every reader, and leaves the saving to the
    // next write, to `flush()` or to the destructor, whichever comes first: for
    // values that can be made again if a crash loses them (seeded defaults),
    // so that their disk write stays off a path that must be quick.
    bool setValueUnsaved(const QString &key, const QVariant &value);
    // Saves what `setValueUnsaved` left unsaved; true when nothing is left.
    bool flush();

    // True when the last write reached the disk.
    bool lastWriteSucceeded() const;
    // Why the settings could not be saved, in the words a person reads after
    // "Quimo couldn't save your settings: " ("the disk is full (12 KB free)");
    // empty while the last save reached the disk. The file on disk then holds
    // the last document that was saved whole, and every value stays in memory
    // as it was set, saved with the next write that succeeds.
    QString saveProblem() const;
    // Where a settings file that could not be read as a document was set
    // aside when it was loaded; empty when none was.
    QString setAsidePath() const { return m_setAsidePath; }

signals:
    void changed(const QString &key);
    // saveProblem() changed; emitted from the writing thread.
    void saveProblemChanged();

private:
    void load();
    bool store(const QString &key, const QVariant &value, bool save);
    // Writes the whole document; nothing when it reached the disk, else why not.
    std::optional<QString> persistLocked();
    // Keeps the outcome of a save; true when saveProblem() changed.
    bool savedLocked(const std::optional<QString> &problem);

    QString m_filePath;
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    bool m_persistDisabled = false;
    QString m_persistDisabledReason;
    bool m_lastWriteOk = true;
    bool m_unsaved = false;
    QString m_saveProblem;
    QString m_setAsidePath;
};

} // namespace quimo
