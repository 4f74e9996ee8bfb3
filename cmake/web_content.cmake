# Stages the content a host build baked for the browser build's package
# (cmake -DFROM=<host assets> -DPAGES=<host 1x PNG pages> -DTO=<stage> -P
# web_content.cmake): the atlas pages (1x, as PNG, which the browser decodes,
# quantized), the clips (effects as Ogg Vorbis, music made lighter) and the
# fonts. The data files are copied from the sources by src/.
#
# Only the 1x atlas pages go, the 2x set being two and a half times their
# size: 1x draws the 10-unit view 720 pixels tall, about two pixels of art to
# a CSS pixel on a phone held sideways, and the flat cartoon art scales up to
# a dense screen's device pixels without visible loss. The engine draws from
# the density it has.
#
# Every converted file is kept by the SHA-1 of its source and of the settings
# that made it, so an unchanged file is not converted again; without the tool
# a file goes as it is.

foreach(v FROM PAGES TO)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "web_content.cmake needs -D${v}=...")
  endif()
endforeach()

# The cache name of a file converted from `source` with `how`.
function(cached_name out dir source how ext)
  file(SHA1 ${source} sum)
  string(SHA1 key "${how} ${sum}")
  set(${out} ${dir}/${key}${ext} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${TO}/atlas ${TO}/clips ${TO}/fonts)
file(COPY ${FROM}/clips ${FROM}/fonts DESTINATION ${TO})
file(MAKE_DIRECTORY ${TO}/atlas)

# ---- Atlas pages ----
# Flat cartoon art loses nothing visible in 256 dithered colours, and a page
# shrinks to a third. The quality range starts low enough that pngquant always
# finds a palette for the busiest page (it refuses a page whose best palette
# falls under the range's floor); should it refuse all the same, it runs again
# with no floor, and failing that the page goes unquantized.
file(GLOB pages ${PAGES}/*@1x.png)
if(NOT pages)
  message(FATAL_ERROR "${PAGES} has no 1x PNG pages (the host build's atlas baker writes them)")
endif()
find_program(PNGQUANT pngquant)
set(quant_options --quality 40-85 --speed 3)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  cached_name(cached ${TO}.quantized ${page} "${quant_options}" .png)
  if(PNGQUANT AND NOT EXISTS ${cached})
    file(MAKE_DIRECTORY ${TO}.quantized)
    execute_process(COMMAND ${PNGQUANT} ${quant_options} --force --output ${cached}.part -- ${page}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      string(REPLACE ";" " " how "${quant_options}")
      message(STATUS "pngquant ${how} refused ${name} (${rc}); quantizing it with no quality floor")
      execute_process(COMMAND ${PNGQUANT} --speed 3 --force --output ${cached}.part -- ${page}
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(rc EQUAL 0 AND EXISTS ${cached}.part)
      file(RENAME ${cached}.part ${cached})
    else()
      message(WARNING "pngquant could not quantize ${name} (${rc}); it goes unquantized")
      file(REMOVE ${cached}.part)
    endif()
  endif()
  if(EXISTS ${cached})
    file(COPY_FILE ${cached} ${TO}/atlas/${name})
  else()
    file(COPY ${page} DESTINATION ${TO}/atlas)
  endif()
endforeach()

# The index lists density 1 only: its pages (as PNG), and each sprite's 1x rectangle.
file(READ ${FROM}/atlas/index.json index)
string(JSON pages1 ERROR_VARIABLE no1 GET "${index}" pages 1)
if(no1)
  message(FATAL_ERROR "${FROM}/atlas/index.json has no 1x pages")
endif()
string(REPLACE ".page\"" ".png\"" pages1 "${pages1}")
string(JSON index SET "${index}" pages 1 "${pages1}")
string(JSON index REMOVE "${index}" pages 2)
string(JSON index SET "${index}" densities "[1]")
string(JSON sprites GET "${index}" sprites)
string(JSON count LENGTH "${sprites}")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON sprite MEMBER "${sprites}" ${i})
    string(JSON sprites REMOVE "${sprites}" ${sprite} rect 2)
  endforeach()
endif()
string(JSON index SET "${index}" sprites "${sprites}")
file(WRITE ${TO}/atlas/index.json "${index}")

# ---- Sound effects ----
# Ogg Vorbis at quality 4 is a sixth of the WAV files and sounds the same on a
# phone; the clip loader tells the formats apart by their content, so only the
# file names in clips/index.json change.
find_program(OGGDEC oggdec)
find_program(OGGENC oggenc)
set(sfx_options -q 4)
file(READ ${TO}/clips/index.json clips)
string(JSON clip_count LENGTH "${clips}")
if(OGGENC AND clip_count GREATER 0)
  math(EXPR last "${clip_count} - 1")
  foreach(i RANGE ${last})
    string(JSON clip MEMBER "${clips}" ${i})
    string(JSON file GET "${clips}" ${clip} file)
    if(NOT file MATCHES "\\.wav$")
      continue()
    endif()
    string(REGEX REPLACE "\\.wav$" ".ogg" ogg ${file})
    cached_name(cached ${TO}.sfx ${FROM}/clips/${file} "${sfx_options}" .ogg)
    if(NOT EXISTS ${cached})
      file(MAKE_DIRECTORY ${TO}.sfx)
      execute_process(COMMAND ${OGGENC} -Q ${sfx_options} -o ${cached}.part ${FROM}/clips/${file}
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        file(RENAME ${cached}.part ${cached})
      else()
        message(WARNING "oggenc could not encode ${file} (${rc}); it goes as WAV")
        file(REMOVE ${cached}.part)
      endif()
    endif()
    if(EXISTS ${cached})
      file(COPY_FILE ${cached} ${TO}/clips/${ogg})
      file(REMOVE ${TO}/clips/${file})
      string(JSON clips SET "${clips}" ${clip} file "\"${ogg}\"")
    endif()
  endforeach()
endif()
file(WRITE ${TO}/clips/index.json "${clips}")

# ---- Music ----
# For a phone's speaker: 22 kHz at Vorbis quality 0, about a third of the
# desktop tracks' size.
set(music_options --resample 22050 -q 0)
file(GLOB tracks ${FROM}/clips/music/*.ogg)
foreach(track ${tracks})
  get_filename_component(name ${track} NAME)
  cached_name(cached ${TO}.music ${track} "${music_options}" .ogg)
  if(OGGDEC AND OGGENC AND NOT EXISTS ${cached})
    file(MAKE_DIRECTORY ${TO}.music)
    set(wav ${cached}.wav)
    execute_process(COMMAND ${OGGDEC} -Q -o ${wav} ${track} RESULT_VARIABLE rc1 OUTPUT_QUIET ERROR_QUIET)
    if(rc1 EQUAL 0)
      execute_process(COMMAND ${OGGENC} -Q ${music_options} -o ${cached}.part ${wav}
                      RESULT_VARIABLE rc2 OUTPUT_QUIET ERROR_QUIET)
      if(rc2 EQUAL 0)
        file(RENAME ${cached}.part ${cached})
      endif()
    endif()
    file(REMOVE ${wav} ${cached}.part)
  endif()
  if(EXISTS ${cached})
    file(COPY_FILE ${cached} ${TO}/clips/music/${name})
  endif()
endforeach()

# The package is rebuilt when any staged file changed: the link depends on
# this manifest, which is rewritten only when the content differs.
file(GLOB_RECURSE staged RELATIVE ${TO} ${TO}/*)
list(SORT staged)
set(manifest "")
foreach(f ${staged})
  file(SHA1 ${TO}/${f} sum)
  string(APPEND manifest "${sum} ${f}\n")
endforeach()
set(manifest_file ${TO}.manifest)
set(old "")
if(EXISTS ${manifest_file})
  file(READ ${manifest_file} old)
endif()
if(NOT old STREQUAL manifest)
  file(WRITE ${manifest_file} "${manifest}")
endif()
