#pragma once

#include "Updater.h"

namespace quimo {

// The desktop's software installer through PackageKit's session interface
// (org.freedesktop.PackageKit.Modify2 on the session bus), which shows its own
// confirmation and progress. Absent where no such installer is running or
// activatable.
class PackageKitInstaller final : public PackageInstaller
{
public:
    bool available() const override;
    bool install(const QString &packagePath) override;
};

} // namespace quimo
