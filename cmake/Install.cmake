# Installs the six shared libraries and the host-support library, their C headers and a CMake package:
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
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/statlibs)
install(EXPORT statlibsTargets NAMESPACE statlibs:: DESTINATION ${config_dir})
configure_package_config_file(cmake/statlibsConfig.cmake.in
  "${PROJECT_BINARY_DIR}/statlibsConfig.cmake" INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/statlibsConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/statlibsConfig.cmake"
  "${PROJECT_BINARY_DIR}/statlibsConfigVersion.cmake" DESTINATION ${config_dir})

# pkg-config files: statlibs-<library>.pc for each library, statlibs.pc for
# the whole suite. Paths are relative to ${pcfiledir}, so an installed tree
# can be moved (and installed with --prefix) without rewriting them. The
# libraries' flags carry a run path to the library directory, so that a
# program linked through pkg-config finds the libraries at run time wherever
# the prefix lies (no LD_LIBRARY_PATH, no ldconfig).
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix "/${pc_dir}" "/")
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(STATLIBS_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
set(STATLIBS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(STATLIBS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
set(STATLIBS_PC_RPATH "")
if(NOT WIN32)
  set(STATLIBS_PC_RPATH "-Wl,-rpath,\${libdir} ")
endif()
set(statlibs_field_entropia "information indices")
set(statlibs_field_fitmodels "regression and discriminant analysis")
set(statlibs_field_lifefit "survival analysis")
set(statlibs_field_bellshape "tests of normality")
set(statlibs_field_tallygrid "contingency tables")
set(statlibs_field_proxmap "multidimensional scaling")
set(statlibs_field_statlibs_support "distribution functions for hosts")
set(STATLIBS_PC_REQUIRES "")
foreach(lib IN LISTS STATLIBS_SUITE_LIBRARIES)
  set(STATLIBS_PC_NAME ${lib})
  set(STATLIBS_PC_DESCRIPTION "statlibs ${lib}: ${statlibs_field_${lib}}")
  configure_file(cmake/statlibs-library.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/statlibs-${lib}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/statlibs-${lib}.pc" DESTINATION ${pc_dir})
  list(APPEND STATLIBS_PC_REQUIRES "statlibs-${lib} = ${PROJECT_VERSION}")
endforeach()
list(JOIN STATLIBS_PC_REQUIRES ", " STATLIBS_PC_REQUIRES)
configure_file(cmake/statlibs.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/statlibs.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/statlibs.pc" DESTINATION ${pc_dir})

# The Python package (python/statlibs) and the statlibs command-line script.
# The package finds the libraries through _installed.py, which holds the way
# from the package directory to the library directory, so the tree stays
# relocatable. Put <prefix>/${STATLIBS_PYTHON_INSTALL_DIR} on PYTHONPATH to
# import it; the script finds it by itself.
find_program(STATLIBS_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(STATLIBS_PYTHON NAMES python3)
set(STATLIBS_PYTHON_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/python3/dist-packages" CACHE STRING
    "Where the Python package is installed, relative to the prefix")
file(RELATIVE_PATH py_to_lib "/${STATLIBS_PYTHON_INSTALL_DIR}/statlibs" "/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH STATLIBS_SCRIPT_TO_PYTHON "/${CMAKE_INSTALL_BINDIR}" "/${STATLIBS_PYTHON_INSTALL_DIR}")
file(GLOB python_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/python/statlibs/*.py")
install(FILES ${python_sources} DESTINATION ${STATLIBS_PYTHON_INSTALL_DIR}/statlibs)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/python/_installed.py"
     CONTENT "# Written by the install: the library directory, relative to this package, and the suite's version.\nLIBRARY_DIR = \"${py_to_lib}\"\nVERSION = \"${PROJECT_VERSION}\"\n")
install(FILES "${PROJECT_BINARY_DIR}/python/_installed.py" DESTINATION ${STATLIBS_PYTHON_INSTALL_DIR}/statlibs)
install(FILES LICENSE DESTINATION ${STATLIBS_PYTHON_INSTALL_DIR}/statlibs)
configure_file(cmake/statlibs-script.in "${PROJECT_BINARY_DIR}/python/statlibs" @ONLY)
install(PROGRAMS "${PROJECT_BINARY_DIR}/python/statlibs" DESTINATION ${CMAKE_INSTALL_BINDIR})
