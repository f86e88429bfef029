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

# suite_x87_entry(<var> <export> <bytes>)
#
# Appends to <var> the 32-bit Windows entry stub of one export, in assembly
# within a C file. The procedures compute in SSE2 double arithmetic and take
# their elementary functions from the kernel, so no result depends on the x87
# unit; the stub remains as a guard for any runtime routine that would
# evaluate there, whose precision control belongs to the calling thread (a
# host may run with 53-bit x87 precision, as the runtimes of most Windows
# compilers leave it). The stub saves the caller's x87 control word, sets
# 64-bit precision (rounding and exception masks as the caller had them),
# copies the <bytes> argument bytes, calls the procedure, restores the control
# word and returns, removing the arguments as stdcall requires. Return values
# (eax, st(0)) pass through untouched.
function(suite_x87_entry var export bytes)
  math(EXPR words "${bytes} / 4")
  set(copy "")
  if(bytes GREATER 0)
    set(copy "  \"subl $${bytes}, %esp\\n\"\n  \"leal 8(%ebp), %esi\\n\"\n  \"movl %esp, %edi\\n\"\n  \"movl $${words}, %ecx\\n\"\n  \"rep movsl\\n\"\n")
  endif()
  string(APPEND ${var}
    "__asm__(\n"
    "  \".text\\n\"\n"
    "  \".globl _statlibs_x87_${export}@${bytes}\\n\"\n"
    "  \"_statlibs_x87_${export}@${bytes}:\\n\"\n"
    "  \"pushl %ebp\\n\"\n"
    "  \"movl %esp, %ebp\\n\"\n"
    "  \"pushl %esi\\n\"\n"
    "  \"pushl %edi\\n\"\n"
    "  \"subl $4, %esp\\n\"\n"
    "  \"fnstcw -12(%ebp)\\n\"\n"
    "  \"movzwl -12(%ebp), %eax\\n\"\n"
    "  \"orl $0x300, %eax\\n\"\n"
    "  \"movw %ax, -10(%ebp)\\n\"\n"
    "  \"fldcw -10(%ebp)\\n\"\n"
    "${copy}"
    "  \"call _${export}@${bytes}\\n\"\n"
    "  \"fldcw -12(%ebp)\\n\"\n"
    "  \"leal -8(%ebp), %esp\\n\"\n"
    "  \"popl %edi\\n\"\n"
    "  \"popl %esi\\n\"\n"
    "  \"popl %ebp\\n\"\n"
    "  \"ret $${bytes}\\n\");\n")
  set(${var} "${${var}}" PARENT_SCOPE)
endfunction()

# suite_wasm_module(<name> <exports> [TABLE] <objects>...)
#
# Under Emscripten: links the objects with the kernel into the standalone
# WebAssembly module wasm/<name>.wasm, which exports exactly the listed names,
# malloc and free (the host places arrays in the module's memory), the memory
# and the reactor's _initialize (which runs the static constructors), and
# nothing else (cmake/wasm_exports.py). No JavaScript loader is generated: the npm
# package (js/) carries its own. The module imports nothing but
# emscripten_notify_memory_growth when its memory grows. With TABLE the module
# also exports its growable indirect function table (__indirect_function_table),
# where the host places an exported function to pass it by its index as a
# function pointer.
set(STATLIBS_WASM_DIR "${PROJECT_BINARY_DIR}/wasm")
function(suite_wasm_module name exports)
  cmake_parse_arguments(PARSE_ARGV 2 wasm "TABLE" "" "")
  set(extra "")
  set(table_options "")
  if(wasm_TABLE)
    set(extra __indirect_function_table)
    set(table_options -sALLOW_TABLE_GROWTH=1)
  endif()
  set(symbols "")
  foreach(n IN LISTS exports ITEMS malloc free)
    string(APPEND symbols "_${n},")
  endforeach()
  string(REGEX REPLACE ",$" "" symbols "${symbols}")
  add_executable(${name}_wasm ${wasm_UNPARSED_ARGUMENTS})
  target_link_libraries(${name}_wasm PRIVATE kernel)
  set_target_properties(${name}_wasm PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".wasm" RUNTIME_OUTPUT_DIRECTORY "${STATLIBS_WASM_DIR}")
  target_link_options(${name}_wasm PRIVATE
    --no-entry -sSTANDALONE_WASM=1 -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=1048576 -sEXPORTED_FUNCTIONS=${symbols}
    -sSUPPORT_ERRNO=0 -Wl,--gc-sections ${table_options})
  # The linker's own exports (stack helpers, function table) are dropped.
  add_custom_command(TARGET ${name}_wasm POST_BUILD
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/wasm_exports.py"
            "$<TARGET_FILE:${name}_wasm>" ${exports} malloc free memory _initialize ${extra}
    VERBATIM)
endfunction()

function(suite_library name)
  set(list_file "${CMAKE_CURRENT_SOURCE_DIR}/exports.list")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  suite_read_exports("${list_file}" names bytes kinds)

  set(gen "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(map "{\n")
  set(def "LIBRARY ${name}\nEXPORTS\n")
  set(implib "LIBRARY ${name}.dll\nEXPORTS\n")
  set(check "// Generated from ${name}/exports.list; do not edit.\n#include \"kernel/export_check.h\"\n#include \"${name}.h\"\n\n")
  set(refs "")
  set(entries "/* Generated from ${name}/exports.list; do not edit. */\n#if defined(_WIN32) && defined(__i386__)\n")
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
      # Each name is exported through an entry stub that fixes the x87
      # precision for the call (see suite_x87_entry below).
      string(APPEND def "  ${n}=statlibs_x87_${n}@${b}\n")
      string(APPEND implib "  ${n}@${b}\n")
      suite_x87_entry(entries "${n}" "${b}")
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
  file(CONFIGURE OUTPUT "${gen}/${name}_import.def" CONTENT "${implib}")
  string(APPEND entries "#endif\n")
  file(CONFIGURE OUTPUT "${gen}/${name}_x87_entries.c" CONTENT "${entries}" @ONLY)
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

  # WebAssembly has no shared libraries: there the library is a static
  # archive (for host programs such as the tests) and the module is made by
  # suite_wasm_module below.
  if(EMSCRIPTEN)
    set(kind STATIC)
  else()
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} $<TARGET_OBJECTS:${name}_objects>)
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
  if(EMSCRIPTEN)
    suite_wasm_module(${name} "${names}" $<TARGET_OBJECTS:${name}_objects>)
  elseif(WIN32)
    # Stdcall symbols carry @N; the .def file lists them and --kill-at
    # exports them under their undecorated names.
    target_sources(${name} PRIVATE "${gen}/${name}.def" "${gen}/${name}_x87_entries.c")
    target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--exclude-all-symbols -static-libgcc -static-libstdc++ -static)
    set_target_properties(${name} PROPERTIES PREFIX "")
    # The linker's import library would name the undecorated exports, which
    # a C or C++ caller of the stdcall prototypes cannot resolve (it refers
    # to Name@N); the import library made here binds each Name@N to Name.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "${CMAKE_DLLTOOL}" -d "${gen}/${name}_import.def" -D "${name}.dll" -k
              -l "$<TARGET_LINKER_FILE:${name}>"
      VERBATIM)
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
