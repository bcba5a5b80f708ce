# The package for host programs: the libraries, the public headers (the control, the outside interfaces
# and what they need), a versioned CMake package (Varnel::login) and a pkg-config file (varnel-login).
install(TARGETS varnel_core varnel_platform_ui varnel_components varnel_login EXPORT VarnelLoginTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/src/control/ctlLogin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/control COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/src/generated/varnel_login_export.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel COMPONENT dev)
set(VARNEL_PUBLIC_OUTSIDE DBSubscriber.h Help.h Language.h Logger.h MessageText.h RegistryLayout.h Session.h Utility.h)
list(TRANSFORM VARNEL_PUBLIC_OUTSIDE PREPEND ${PROJECT_SOURCE_DIR}/src/outside/)
install(FILES ${VARNEL_PUBLIC_OUTSIDE}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/outside COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/src/platform/com/Object.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/platform/com COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/src/platform/vb/VbTypes.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/platform/vb COMPONENT dev)

set(VARNEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VarnelLogin)
install(EXPORT VarnelLoginTargets NAMESPACE Varnel:: DESTINATION ${VARNEL_CMAKE_DIR} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarnelLoginConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VarnelLoginConfig.cmake INSTALL_DESTINATION ${VARNEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VarnelLoginConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VarnelLoginConfig.cmake
  ${PROJECT_BINARY_DIR}/package/VarnelLoginConfigVersion.cmake DESTINATION ${VARNEL_CMAKE_DIR} COMPONENT dev)
# The .pc file finds the prefix from its own place, so the package can be installed anywhere.
file(RELATIVE_PATH VARNEL_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" VARNEL_PC_TO_PREFIX "${VARNEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/varnel-login.pc.in ${PROJECT_BINARY_DIR}/package/varnel-login.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/varnel-login.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)
