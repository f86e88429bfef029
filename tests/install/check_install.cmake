# Installs the built tree into a scratch prefix, then builds and runs the
# consumer program against it twice: as a CMake project through the CMake
# package, and with the C compiler alone through pkg-config.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DC_COMPILER=...]
#         [-DPKG_CONFIG=...] -P check_install.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()

# Through the CMake package.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
                        "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer configure failed: ${rc}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer build failed: ${rc}")
endif()
execute_process(COMMAND "${WORK_DIR}/build/consumer" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer run failed: ${rc}")
endif()

# Through pkg-config: the per-library files and the suite's file must both
# resolve from the installed tree alone.
if(NOT PKG_CONFIG OR NOT C_COMPILER)
  message(FATAL_ERROR "pkg-config (${PKG_CONFIG}) or the C compiler (${C_COMPILER}) not found")
endif()
block()
  file(GLOB pc_files "${prefix}/lib*/pkgconfig/statlibs.pc")
  if(NOT pc_files)
    message(FATAL_ERROR "no statlibs.pc installed under ${prefix}")
  endif()
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_path "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_path}")
  foreach(modules IN ITEMS "statlibs-entropia;statlibs-tallygrid" "statlibs")
    execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs ${modules}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "pkg-config ${modules} failed: ${rc}")
    endif()
    execute_process(COMMAND "${PKG_CONFIG}" --variable=libdir statlibs-entropia
                    OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(exe "${WORK_DIR}/consumer_pc")
    execute_process(COMMAND "${C_COMPILER}" "${SOURCE_DIR}/main.c" -o "${exe}" ${flags} -lm
                            "-Wl,-rpath,${libdir}"
                    RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "pkg-config build (${modules}: ${flags}) failed: ${rc}")
    endif()
    execute_process(COMMAND "${exe}" RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "pkg-config consumer (${modules}) run failed: ${rc}")
    endif()
  endforeach()
endblock()

# The installed Python package and command-line script find the installed
# libraries by themselves.
if(PYTHON)
  unset(ENV{STATLIBS_LIBRARY_PATH})
  execute_process(COMMAND "${prefix}/bin/statlibs" entropia max_entropy --categories 4
                          --unit 0.69314718055994531
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc OR NOT out MATCHES "max_entropy +2\\.0")
    message(FATAL_ERROR "installed statlibs script: status ${rc}, output '${out}'")
  endif()
  file(GLOB py_dirs "${prefix}/lib*/python3/dist-packages")
  set(ENV{PYTHONPATH} "${py_dirs}")
  execute_process(COMMAND "${PYTHON}" -c
                          "import statlibs.tallygrid as t; r = t.chi_square([[1, 3], [2, 6]]); assert (r.statistic, r.df) == (0.0, 1); from statlibs import _dist; assert _dist.norm_sf(0.0) == 0.5"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "installed Python package failed: ${rc}")
  endif()
endif()
