# `cpack -G DEB` (scripts/package) makes a Debian package of the install rules.
set(CPACK_PACKAGE_NAME quimo)
set(CPACK_PACKAGE_VENDOR "Quimo")
set(CPACK_PACKAGE_CONTACT "Quimo <hello@quimo.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop file organiser that sorts what arrives in your inbox folders")
set(CPACK_PACKAGE_DESCRIPTION "Quimo watches the folders you name as inboxes (by default Downloads)
and, with a hosted language-model service, files each new file into the
right approved folder, renames it or keeps it in the Stash. Every change
is backed up, journalled and undoable. The hosted service is not part of
this package: Quimo needs its address (see quimo(1)).")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quimo.app")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install rules that write files themselves (the D-Bus activation file) see the
# package's prefix, not the staging folder's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# What the symbols' stripping leaves and Debian's own packages are without
# (lintian: binary-has-unneeded-section).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuimoPackageStrip.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared libraries are found from the programs; what they load at run time
# is not: the QML modules the screens import (the whole chain, as
# tests/package/tst_runtimedeps reads it from the QML), the SVG plug-ins of
# the icons, the recognition data, a session bus, the interface's typeface
# (its widths are what the screens are laid out for) and the launcher that
# opens the help, folders and web pages (xdg-open). scripts/bootstrap
# installs the same set.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, \
qml6-module-qtquick-templates, qml6-module-qtquick-shapes, libqt6svg6, tesseract-ocr-eng, \
dbus-user-session | dbus-x11, fonts-inter, xdg-utils")
# Quimo works without these: TIFF and WebP pictures are not read, a Wayland
# session runs it through XWayland, file choosers are Qt's own rather than
# the desktop's, and secrets go to a private file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-wayland, \
qt6-xdgdesktopportal-platformtheme | qt6-gtk-platformtheme, gnome-keyring | kwalletmanager")
# .doc files are read for their text only where catdoc is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "catdoc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# `cpack` installs from the build as it stands: scripts/package builds only
# the application's targets first, so installing must not build everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
