# The Debian packages, made by CPack from this build tree (no second build): varnel-login with the
# programs, the libraries, the setup and compatibility libraries, the shipped languages and the manual
# pages; varnel-login-dev with the public headers, the CMake package and the pkg-config file.
# scripts/package.sh runs it (cpack -G DEB in the build folder).

# Packing builds nothing: the packages are made from the tree as it was built (a test packs while others
# run from the same tree).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Each package's copyright and changelog, where Debian keeps them.
set(VARNEL_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${VARNEL_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${VARNEL_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(package-changelog ALL DEPENDS ${VARNEL_CHANGELOG})
foreach(component runtime dev)
  set(package varnel-login)
  if(component STREQUAL "dev")
    set(package varnel-login-dev)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VARNEL_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel-login)
set(CPACK_PACKAGE_VENDOR Ostrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varnel sign-on team <varnel-login@ostrane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME varnel-login)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION admin)
# The shared libraries: a shlibs file for packages built against them, and dpkg's ldconfig trigger
# rather than ldconfig called from the maintainer scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/triggers ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
# What the programs load at run time beyond their linked libraries: the driver manager and its tools,
# the drivers the product registers, the dialog's window-system plugins and fonts, and libpq and GSSAPI
# (loaded when first used).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
  "unixodbc, odbcinst, libsqliteodbc, odbc-postgresql, tdsodbc, qt6-qpa-plugins, fonts-liberation2, libpq5, libgssapi-krb5-2")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "operator sign-on for Varnel
The login dialog and the control that host programs embed to sign an operator
on to the Varnel product database through ODBC (local database files,
PostgreSQL or SQL Server), the session service that checks the password and
journals the sign-on, login-host, login-admin to make and keep sign-on
environments, login-dismiss, the ODBC setup library and the compatibility
library, in English, German and French.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME varnel-login-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "varnel-login (= ${PROJECT_VERSION}), qt6-base-dev, unixodbc-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "operator sign-on for Varnel - development files
The public headers of the sign-on control, the CMake package
(find_package(VarnelLogin 2.0), target Varnel::login) and the pkg-config file
(varnel-login) for host programs that embed the control.")
include(CPack)
