# Stages the content a host build baked for the browser build's package
# (cmake -DFROM=<host assets> -DSPRITES=<the SVG art> -DTO=<stage> -P
# web_content.cmake): the atlas as the art itself, the clips (effects as Ogg
# Vorbis, music made lighter) and the fonts. The data files are copied from
# the sources by src/.
#
# The browser draws the atlas pages from the SVG art at the density the
# screen needs (page_work_web.cpp), by the layout the host bake wrote in
# index.json: every page is as sharp as the desktop's at 1x and 2x, with its
# gradients in full colour, for a fifth of the bytes of the 1x pages alone as
# 256-colour PNG (the whole art is about 0.3 MB in gzip; the 2x pages as WebP
# would be over 3 MB).
#
# Every converted sound is kept by the SHA-1 of its source and of the settings
# that made it, so an unchanged file is not converted again; without the tool
# a file goes as it is.

foreach(v FROM SPRITES TO)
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
# The index names each page "atlas_<n>@<d>x.vector": no file, the page the
# browser draws from the sprites' SVG files (atlas/svg/<sprite>.svg) at the
# rectangles the index gives them.
file(READ ${FROM}/atlas/index.json index)
string(JSON pages1 ERROR_VARIABLE no1 GET "${index}" pages 1)
string(JSON pages2 ERROR_VARIABLE no2 GET "${index}" pages 2)
if(no1 OR no2)
  message(FATAL_ERROR "${FROM}/atlas/index.json has no 1x or no 2x pages")
endif()
string(REPLACE ".page\"" ".vector\"" index "${index}")
file(WRITE ${TO}/atlas/index.json "${index}")
file(COPY ${SPRITES}/ DESTINATION ${TO}/atlas/svg FILES_MATCHING PATTERN "*.svg")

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
