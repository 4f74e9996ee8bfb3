# Stages the content a host build baked for the browser build's package
# (cmake -DFROM=<host assets> -DTO=<stage> -P web_content.cmake): the atlas
# pages, clips and fonts, without the atlas baker's raster cache. Only the 2x
# atlas pages go: every phone screen is dense enough to draw from them, a
# desktop browser's 1x screen scales them down, and the download is smaller by
# the whole 1x set. The data files are copied from the sources by src/.

foreach(v FROM TO)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "web_content.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${TO}/atlas ${TO}/clips ${TO}/fonts)
file(COPY ${FROM}/clips ${FROM}/fonts DESTINATION ${TO})
file(MAKE_DIRECTORY ${TO}/atlas)
file(GLOB pages ${FROM}/atlas/*@2x.png)
file(COPY ${pages} DESTINATION ${TO}/atlas)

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
