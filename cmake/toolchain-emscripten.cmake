# WebAssembly with Debian's Emscripten (emcc 3.x). Wraps Emscripten's own
# platform file with what this suite needs:
#   - the processor is named wasm32: Emscripten calls it x86, which would turn
#     on the 32-bit x86 flags (-msse2 -mfpmath=sse);
#   - emcc runs its JavaScript tools under node, which finds Debian's acorn
#     only through NODE_PATH: every compile and link step is started with it;
#   - the test programs run under node (the emulator) with their files read
#     through the host's file system (NODERAWFS) and fetch() switched off, so
#     that the generated loader reads the .wasm beside it as a file.
if(NOT DEFINED EMSCRIPTEN_ROOT_PATH)
  if(DEFINED ENV{EMSCRIPTEN})
    set(EMSCRIPTEN_ROOT_PATH "$ENV{EMSCRIPTEN}")
  else()
    set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
  endif()
endif()
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
find_program(STATLIBS_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${STATLIBS_NODE};--no-experimental-fetch" CACHE STRING
    "Runs the test programs" FORCE)
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")

set(STATLIBS_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds acorn for emcc")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${STATLIBS_NODE_PATH}")
  set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${STATLIBS_NODE_PATH}")
endforeach()
set(ENV{NODE_PATH} "${STATLIBS_NODE_PATH}")
