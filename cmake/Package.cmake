# A Debian package of what cmake/Install.cmake installs:
#   cd <build> && cpack -G DEB      ->  pictavo_<version>_<arch>.deb
# Its runtime dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), so `apt install ./pictavo_*.deb` pulls them in.
set(CPACK_PACKAGE_NAME pictavo)
set(CPACK_PACKAGE_VENDOR "The Pictavo project")
set(CPACK_PACKAGE_CONTACT "The Pictavo project <packages@pictavo.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a folder of pictures into a web photo album")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pictavo.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description below the summary line; CPack indents its lines and
# turns the empty line into the paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pictavo makes a finished web photo album from a folder of pictures: HTML
pages from templates with field tags, resized pictures and thumbnails,
albums of many pages, a preview in the browser and publishing by FTP, FTP
over TLS or to a folder.

The package holds the desktop program pictavo, the command line
pictavo-cli, the shipped templates and backgrounds, and sample pictures
with the sample album settings Demo Default.")

include(CPack)
