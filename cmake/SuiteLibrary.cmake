# suite_library(<name>)
#
# Builds one library of the suite from the sources of the calling directory.
# The directory's exports.list is the single source of truth for the library's
# interface: each line names an export, its argument bytes on the 32-bit
# target and its result kind (double, status or none). From it this function
# generates
#   - the ELF version script that exports exactly those names,
#   - the Windows module-definition file (stdcall names, undecorated),
#   - a translation unit that checks, at compile time, each export's result
#     type and that its parameter list adds up to the listed argument bytes.
# The list is also published (global property STATLIBS_EXPORTS_<name>) for
# the export tests.

set(STATLIBS_SUITE_LIBRARIES "" CACHE INTERNAL "")

# Code-generation flags for library and kernel code: no exceptions or RTTI,
# hidden symbols, position-independent objects.
add_library(statlibs_code_flags INTERFACE)
target_compile_options(statlibs_code_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -ffunction-sections -fdata-sections)

function(suite_read_exports list_file out_names out_bytes out_kinds)
  file(STRINGS "${list_file}" lines)
  set(names "")
  set(bytes "")
  set(kinds "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*([A-Za-z][A-Za-z0-9_]*)[ \t]+([0-9]+)[ \t]+(double|status|none)[ \t]*(#.*)?$")
      message(FATAL_ERROR "${list_file}: malformed export line: '${line}'")
    endif()
    list(APPEND names "${CMAKE_MATCH_1}")
    list(APPEND bytes "${CMAKE_MATCH_2}")
    list(APPEND kinds "${CMAKE_MATCH_3}")
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_bytes} "${bytes}" PARENT_SCOPE)
  set(${out_kinds} "${kinds}" PARENT_SCOPE)
endfunction()

function(suite_library name)
  set(list_file "${CMAKE_CURRENT_SOURCE_DIR}/exports.list")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  suite_read_exports("${list_file}" names bytes kinds)

  set(gen "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(map "{\n")
  set(def "LIBRARY ${name}\nEXPORTS\n")
  set(check "// Generated from ${name}/exports.list; do not edit.\n#include \"kernel/export_check.h\"\n#include \"${name}.h\"\n\n")
  set(refs "")
  list(LENGTH names count)
  if(count GREATER 0)
    string(APPEND map "  global:\n")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET names ${i} n)
      list(GET bytes ${i} b)
      list(GET kinds ${i} k)
      string(SUBSTRING "${k}" 0 1 k0)
      string(TOUPPER "${k0}" k0)
      string(SUBSTRING "${k}" 1 -1 k1)
      string(APPEND map "    ${n};\n")
      string(APPEND def "  ${n}@${b}\n")
      string(APPEND check "static_assert(kernel::ExportSignature<decltype(&${n})>::bytes == ${b},\n"
                          "              \"${n}: parameter list does not add up to ${b} argument bytes\");\n"
                          "static_assert(kernel::ResultMatches<kernel::ExportSignature<decltype(&${n})>::Result>(kernel::ResultKind::${k0}${k1}),\n"
                          "              \"${n}: result type is not ${k}\");\n")
      string(APPEND refs "    reinterpret_cast<const void*>(&${n}),\n")
    endforeach()
    # Taking every address makes a listed but undefined export a link error.
    string(APPEND check "\n__attribute__((used)) static const void* const kListedExports[] = {\n${refs}};\n")
  endif()
  string(APPEND map "  local: *;\n};\n")
  file(CONFIGURE OUTPUT "${gen}/${name}.map" CONTENT "${map}")
  file(CONFIGURE OUTPUT "${gen}/${name}.def" CONTENT "${def}")
  file(CONFIGURE OUTPUT "${gen}/${name}_export_check.cpp" CONTENT "${check}")

  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name}_objects OBJECT ${sources} "${gen}/${name}_export_check.cpp")
  target_include_directories(${name}_objects
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/kernel/include"
    PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name}_objects PRIVATE STATLIBS_BUILDING)
  target_link_libraries(${name}_objects PRIVATE statlibs_code_flags)
  set_target_properties(${name}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE kernel)
  target_include_directories(${name} PUBLIC
    "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>"
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/kernel/include>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/statlibs>")
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    PUBLIC_HEADER "${CMAKE_CURRENT_SOURCE_DIR}/${name}.h"
    EXPORT_NAME ${name})
  if(WIN32)
    # Stdcall symbols carry @N; the .def file lists them and --kill-at
    # exports them under their undecorated names.
    target_sources(${name} PRIVATE "${gen}/${name}.def")
    target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--exclude-all-symbols -static-libgcc -static-libstdc++ -static)
    set_target_properties(${name} PROPERTIES PREFIX "")
    # The x87-evaluated functions of the runtime go through kernel wrappers
    # that fix the x87 precision for the call (kernel/win32_math.cpp).
    foreach(f IN ITEMS exp log sin cos atan pow atan2 sincos)
      target_link_options(${name} PRIVATE "-Wl,--wrap=${f}")
    endforeach()
  else()
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${gen}/${name}.map" -Wl,--gc-sections)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${gen}/${name}.map")
    if(NOT STATLIBS_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  add_library(statlibs::${name} ALIAS ${name})

  set_property(GLOBAL PROPERTY STATLIBS_EXPORTS_${name} "${names}")
  set(STATLIBS_SUITE_LIBRARIES ${STATLIBS_SUITE_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()
