# `cpack -G DEB` (scripts/package) makes a Debian package of the install rules.
set(CPACK_PACKAGE_NAME quimo)
set(CPACK_PACKAGE_VENDOR "Quimo")
set(CPACK_PACKAGE_CONTACT "Quimo <hello@quimo.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop file organiser that sorts what arrives in your inbox folders")
set(CPACK_PACKAGE_DESCRIPTION "Quimo watches the folders you name as inboxes (by default Downloads) and,
with a hosted language-model service, files each new file into the right approved folder, renames it or
keeps it in the Stash. Every change is backed up, journalled and undoable.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quimo.app")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install rules that write files themselves (the D-Bus activation file) see the
# package's prefix, not the staging folder's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared libraries are found from the programs; what they load at run time
# (Qt's QML modules, the platform and image plugins, recognition data) is not.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtquick-shapes, \
qml6-module-qtquick-dialogs, qml6-module-qt-labs-platform, qml6-module-qtmultimedia, \
qml6-module-qt5compat-graphicaleffects, qml6-module-qtwebsockets, qt6-qpa-plugins, libqt6svg6, libqt6sql6-sqlite, \
tesseract-ocr-eng, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, fonts-inter, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "catdoc")
include(CPack)
