# Building for the web: WebAssembly through Debian's Emscripten (emscripten
# package), with the software extended arithmetic. The tool and the tests run
# under node; the page (web/) runs in any browser. scripts/web.sh installs
# what is missing, builds and serves the page.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript passes need Debian's node modules (acorn and others),
# which the machine's node may not look for.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# The tool and the tests are node programs (their wasm inside the script).
find_program(ORBITS_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBITS_NODE})

# Nothing of the host: pkg-config would hand over its SDL2, X11 and libpng.
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no pkg-config for the web" FORCE)
