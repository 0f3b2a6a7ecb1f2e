# Installation rules and the Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS ctb2imp ctb2imp-kit ctb2imp-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/ctb2imp.1 man/ctb2imp-kit.1 man/ctb2imp-admin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The lock folder of the one-instance lock, made by root at boot so that every account can run.
install(FILES packaging/ctb2imp.conf DESTINATION lib/tmpfiles.d)
# /etc whatever the prefix: the programs read /etc/ctb2imp/machine.ini.
install(FILES packaging/machine.ini.sample DESTINATION /etc/ctb2imp)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ctb2imp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ctb2imp maintainers <ctb2imp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "year-end batch transfer of accounting figures into tax declarations")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the programs link come from dpkg-shlibdeps; the SQLite ODBC driver of
# the table database is loaded by unixODBC at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc, unixodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc, odbc-mariadb, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
