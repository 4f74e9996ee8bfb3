# The browser build (emcmake cmake ... -DRUNDOWN_WEB_DEPS=<prefix> -DRUNDOWN_WEB_ASSETS=<dir>):
# the same engine and game sources, linked against the static libraries that
# scripts/build-web-deps put in RUNDOWN_WEB_DEPS, with the content a host build
# baked (RUNDOWN_WEB_ASSETS, a build's assets folder) packed into the page.
# The result is a folder to serve: site/index.html, index.js, index.wasm, index.data.

set(RUNDOWN_WEB_DEPS "" CACHE PATH "Prefix with the web builds of SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, freetype, Box2D")
set(RUNDOWN_WEB_ASSETS "" CACHE PATH "A host build's baked assets folder")
if(NOT EXISTS "${RUNDOWN_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "RUNDOWN_WEB_DEPS (${RUNDOWN_WEB_DEPS}) has no web libraries: run scripts/build-web-deps")
endif()
if(NOT EXISTS "${RUNDOWN_WEB_ASSETS}/project.json")
  message(FATAL_ERROR "RUNDOWN_WEB_ASSETS (${RUNDOWN_WEB_ASSETS}) is not a baked assets folder: build the host game first")
endif()

set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
# The data loader and the command line throw; the browser needs them compiled in everywhere.
add_compile_options(-fexceptions)
# libc++ 13 has coroutines only as std::experimental (see platform/coro.h), which clang 14 flags in every file.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

# The libraries, as the names the sources link against.
set(web_lib ${RUNDOWN_WEB_DEPS}/lib)
set(web_inc ${RUNDOWN_WEB_DEPS}/include)
function(web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_inc};${web_inc}/SDL2"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
web_library(SDL2::SDL2 ${web_lib}/libSDL2.a)
web_library(SDL2_image::SDL2_image ${web_lib}/libSDL2_image.a)
web_library(SDL2_ttf::SDL2_ttf ${web_lib}/libSDL2_ttf.a ${web_lib}/libfreetype.a)
web_library(SDL2_mixer::SDL2_mixer ${web_lib}/libSDL2_mixer.a)
web_library(box2d::box2d ${web_lib}/libbox2d.a)
# The browser's fetch replaces libcurl (http_web.cpp), and its image decoder
# the desktop's zstd pages (page_work_web.cpp).
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::ZSTD INTERFACE IMPORTED GLOBAL)

# Header-only libraries come from the host's Debian packages, through a folder
# of their own so that no other host header is seen by the web compiler.
set(web_host_inc ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${web_host_inc})
foreach(dir nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${web_host_inc}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_host_inc})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_host_inc})

add_subdirectory(src)

# The packed content: the host build's baked files (see web_content.cmake)
# beside the data files that src/ copies from the sources.
set(web_stage ${RUNDOWN_ASSETS_OUT})
add_custom_target(rundown_web_content
  COMMAND ${CMAKE_COMMAND} -DFROM=${RUNDOWN_WEB_ASSETS} -DSPRITES=${CMAKE_SOURCE_DIR}/assets/sprites -DTO=${web_stage}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_content.cmake
  BYPRODUCTS ${web_stage}.manifest
  VERBATIM)
add_dependencies(rundown_web_content rundown_data)
add_dependencies(rundown rundown_web_content)

set(web_dir ${CMAKE_SOURCE_DIR}/web)
set(web_exports _main _malloc _free _rd_query_frames _rd_query_position _rd_query_text _rd_query_rect
    _rd_query_scene _rd_query_count _rd_query_sounds _rd_query_screen _rd_query_setting _rd_query_request_start
    _rd_query_request _rd_page_leaving _rd_page_hidden)
# The screen's shape: the world's time scale, whether the turn picture covers an upright screen, and
# whether the page is a touch screen first of all.
list(APPEND web_exports _rd_query_time_scale _rd_query_upright _rd_query_touch_first)
# The page's one write: a text setting (the daily board's server).
list(APPEND web_exports _rd_page_set_text)
# Kept runs: one opened by the page (a link, a file picked), what it has to say, the watch, the state hash.
list(APPEND web_exports _rd_runs_open_text _rd_runs_notice _rd_query_watch _rd_query_state_hash)
string(REPLACE ";" "," web_exports "${web_exports}")
set_target_properties(rundown PROPERTIES
  OUTPUT_NAME index SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site
  LINK_DEPENDS "${web_dir}/shell.html;${web_dir}/page_api.js;${web_dir}/page_art.js;${web_dir}/runs_page.js;${web_dir}/library_funcs.json;${web_stage}.manifest")
target_link_options(rundown PRIVATE
  -O2
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sMINIFY_HTML=0
  # SDL's audio calls these from its JavaScript; a file, because CMake mangles an inline '$'.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_dir}/library_funcs.json"
  "-sEXPORTED_FUNCTIONS=${web_exports}"
  "-sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString"
  "SHELL:--shell-file ${web_dir}/shell.html"
  "SHELL:--post-js ${web_dir}/page_api.js"
  "SHELL:--post-js ${web_dir}/page_art.js"
  "SHELL:--post-js ${web_dir}/runs_page.js"
  "SHELL:--preload-file ${web_stage}@/assets")

# ---- The installable web app ----
# Beside the game's own files: the manifest, its icons (rendered from the
# desktop icon) and the service worker that keeps the whole site for offline
# play, written after the link because it holds every file's hash.
find_program(RUNDOWN_RSVG_CONVERT rsvg-convert REQUIRED)
set(site ${CMAKE_BINARY_DIR}/site)
set(icon_svg ${CMAKE_SOURCE_DIR}/packaging/rundown.svg)
set(web_app_files index.html index.js index.wasm index.data manifest.webmanifest)
set(web_app_outputs)
foreach(size 192 512)
  set(png ${site}/icons/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/icons
    COMMAND ${RUNDOWN_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND web_app_outputs ${png})
  list(APPEND web_app_files icons/icon-${size}.png)
endforeach()
# A phone crops a maskable icon to its own shape, from a circle of 80% of the
# side: the picture goes in the middle of the game's background colour.
set(png ${site}/icons/icon-maskable-512.png)
add_custom_command(OUTPUT ${png}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/icons
  COMMAND ${RUNDOWN_RSVG_CONVERT} --width 410 --height 410 --page-width 512 --page-height 512 --left 51 --top 51
          --background-color "#1c1e30" --output ${png} ${icon_svg}
  DEPENDS ${icon_svg} VERBATIM)
list(APPEND web_app_outputs ${png})
list(APPEND web_app_files icons/icon-maskable-512.png)
add_custom_command(OUTPUT ${site}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/manifest.webmanifest ${site}/manifest.webmanifest
  DEPENDS ${web_dir}/manifest.webmanifest VERBATIM)
list(APPEND web_app_outputs ${site}/manifest.webmanifest)
# The link rewrites index.html with index.js, index.wasm and index.data, so
# depending on the executable covers all four.
string(REPLACE ";" "," web_app_files "${web_app_files}")
add_custom_command(OUTPUT ${site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${web_dir}/sw.js.in -DFILES=${web_app_files}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_app.cmake
  DEPENDS rundown ${web_app_outputs} ${web_dir}/sw.js.in ${CMAKE_SOURCE_DIR}/cmake/web_app.cmake
  VERBATIM)
add_custom_target(rundown_web_app ALL DEPENDS ${site}/sw.js)
