#pragma once

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace quimo::test {

// Points HOME and every XDG_* folder at a fresh temporary folder for the life of
// the object, so a test never reads or writes the real home. Restores the
// previous values afterwards and drops the cached standard defaults.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString home() const;
    // Creates the file (and its folders) under the home with the given bytes.
    QString writeFile(const QString &relativePath, const QByteArray &contents = {}) const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace quimo::test
