# The Debian package (cpack -G DEB): korvane_<version>_amd64.deb with everything the install rules
# put under /usr. Library dependencies are read from the binaries (dpkg-shlibdeps); the rest are
# packages the window needs at run time that no binary links against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR korvane)
set(CPACK_PACKAGE_CONTACT "korvane <korvane@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CSV or tab-separated text to an HTML table page")
set(CPACK_PACKAGE_INSTALL_DIRECTORY korvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.korvane.example/works/korvane/korvane000.htm")
# The long description only: CPack puts the summary above it, indents every line by one blank
# and turns the empty line between the paragraphs into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"korvane turns a CSV or tab-separated file in Shift_JIS or UTF-16, or the text
on the clipboard, into one HTML page holding a table whose look is chosen in a
dialog. The code can be edited, previewed and saved. The interface is
Japanese.

korvane-convert does the same conversion from the command line, for scripts
and batch work, and also reads UTF-8 spreadsheet exports.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window maps its Japanese font names to the IPA Gothic fonts, and its standard dialogs read
# in Japanese through Qt's translations. (The web engine's helper process, a package of its own,
# comes from the engine library's shlibs entry.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/postrm")
include(CPack)
