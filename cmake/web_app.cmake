# Writes the web app's service worker (cmake -DSITE=<site> -DTEMPLATE=<sw.js.in>
# -DFILES=<a,b,...> -P web_app.cmake): SITE/sw.js, with every file of FILES
# (relative to SITE) and its SHA-256, and a cache name made from all of them,
# so that any change to the site's content gives the cache a new name.

foreach(v SITE TEMPLATE FILES)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "web_app.cmake needs -D${v}=...")
  endif()
endforeach()

string(REPLACE "," ";" FILES "${FILES}")
set(entries "")
set(sums "")
foreach(f ${FILES})
  if(NOT EXISTS ${SITE}/${f})
    message(FATAL_ERROR "web_app.cmake: ${SITE}/${f} is missing")
  endif()
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${sum} ${f}\n")
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "  { \"url\": \"${f}\", \"sha256\": \"${sum}\" }")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 RUNDOWN_CACHE_VERSION)
set(RUNDOWN_PRECACHE "[\n${entries}\n]")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
