# Stages the content a host build baked for the browser build's package
# (cmake -DFROM=<host assets> -DTO=<stage> -P web_content.cmake): the atlas
# pages (quantized), the clips (music made lighter) and the fonts, without the
# atlas baker's raster cache. Only the 2x atlas pages go: every phone screen is
# dense enough to draw from them, a desktop browser's 1x screen scales them
# down, and the download is smaller by the whole 1x set. The data files are
# copied from the sources by src/.

foreach(v FROM TO)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "web_content.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${TO}/atlas ${TO}/clips ${TO}/fonts)
file(COPY ${FROM}/clips ${FROM}/fonts DESTINATION ${TO})
file(MAKE_DIRECTORY ${TO}/atlas)
file(GLOB pages ${FROM}/atlas/*@2x.png)
# Flat cartoon art loses nothing visible in 256 dithered colours, and the pages
# shrink to about half. Each quantized page is kept by the SHA-1 of its source,
# so an unchanged page is not quantized again; without pngquant the page goes as it is.
find_program(PNGQUANT pngquant)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  file(SHA1 ${page} sum)
  set(cached ${TO}.quantized/${sum}.png)
  if(PNGQUANT AND NOT EXISTS ${cached})
    file(MAKE_DIRECTORY ${TO}.quantized)
    execute_process(COMMAND ${PNGQUANT} --quality 80-98 --speed 3 --force --output ${cached} -- ${page}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      file(COPY_FILE ${page} ${cached})
    endif()
  endif()
  if(EXISTS ${cached})
    file(COPY_FILE ${cached} ${TO}/atlas/${name})
  else()
    file(COPY ${page} DESTINATION ${TO}/atlas)
  endif()
endforeach()

# Music for a phone's speaker: 22 kHz at Vorbis quality 0, about a third of the
# desktop tracks' size. Cached by the source's SHA-1 like the pages; without
# vorbis-tools the desktop tracks go as they are.
find_program(OGGDEC oggdec)
find_program(OGGENC oggenc)
file(GLOB tracks ${FROM}/clips/music/*.ogg)
foreach(track ${tracks})
  get_filename_component(name ${track} NAME)
  file(SHA1 ${track} sum)
  set(cached ${TO}.music/${sum}.ogg)
  if(OGGDEC AND OGGENC AND NOT EXISTS ${cached})
    file(MAKE_DIRECTORY ${TO}.music)
    set(wav ${TO}.music/${sum}.wav)
    execute_process(COMMAND ${OGGDEC} -Q -o ${wav} ${track} RESULT_VARIABLE rc1 OUTPUT_QUIET ERROR_QUIET)
    if(rc1 EQUAL 0)
      execute_process(COMMAND ${OGGENC} -Q --resample 22050 -q 0 -o ${cached}.part ${wav}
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

file(READ ${FROM}/atlas/index.json index)
string(JSON has2 ERROR_VARIABLE no2 GET "${index}" pages 2)
if(no2)
  message(FATAL_ERROR "${FROM}/atlas/index.json has no 2x pages")
endif()
string(JSON index REMOVE "${index}" pages 1)
string(JSON index SET "${index}" densities "[2]")
file(WRITE ${TO}/atlas/index.json "${index}")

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
