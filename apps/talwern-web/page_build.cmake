# Writes talwern-build.json beside the page: the build's name and each of
# the page's files with its SHA-256, which the service worker keeps and
# serves together, as one build (web/talwern-sw.js). The name is a digest
# of the files' digests, so that it changes whenever any file does.
# Called as
#   cmake -DDIR=<the page's folder> -DFILES=<name|name|...> -P page_build.cmake
cmake_minimum_required(VERSION 3.25)

set(entries "")
set(digests "")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  file(SHA256 "${DIR}/${file}" digest)
  list(APPEND entries "    \"${file}\": \"${digest}\"")
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 build "${digests}")
string(SUBSTRING "${build}" 0 16 build)
list(JOIN entries ",\n" entries)
set(text "{\n  \"build\": \"${build}\",\n  \"files\": {\n${entries}\n  }\n}\n")
# Written only when it changed, so that nothing after it runs again.
set(manifest "${DIR}/talwern-build.json")
if(EXISTS "${manifest}")
  file(READ "${manifest}" before)
  if(before STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${manifest}" "${text}")
