#pragma once

// What a running program holds, as the kernel counts it.

#include <QFile>
#include <QRegularExpression>
#include <QString>

// A line of /proc/<pid>/<file> such as "VmRSS:   12345 kB", in MB (-1 when
// it cannot be read).
inline double procMegabytes(qint64 pid, const char *file, const QString &field)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(u'^' + field + QStringLiteral(":\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}
