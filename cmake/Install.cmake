# Installs the six shared libraries, their C headers and a CMake package:
#   find_package(statlibs CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE statlibs::entropia)
include(CMakePackageConfigHelpers)

install(TARGETS ${STATLIBS_SUITE_LIBRARIES}
  EXPORT statlibsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/statlibs)
install(FILES kernel/include/statlibs.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/statlibs)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/statlibs)
install(EXPORT statlibsTargets NAMESPACE statlibs:: DESTINATION ${config_dir})
configure_package_config_file(cmake/statlibsConfig.cmake.in
  "${PROJECT_BINARY_DIR}/statlibsConfig.cmake" INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/statlibsConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/statlibsConfig.cmake"
  "${PROJECT_BINARY_DIR}/statlibsConfigVersion.cmake" DESTINATION ${config_dir})
