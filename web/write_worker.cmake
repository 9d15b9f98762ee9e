# Writes PAGE_DIR/sw.js from TEMPLATE: the list of the page's files and a hash of their contents, which names the
# worker's cache. Run as a build step after the module's link; also by hand: cmake -DPAGE_DIR=... -DTEMPLATE=... -P
set(files index.html page.js page.css manifest.webmanifest index.js index.wasm index.data
          icon-192.png icon-512.png icon-maskable-192.png)
set(hashes "")
foreach(file ${files})
  if(NOT EXISTS ${PAGE_DIR}/${file})
    message(FATAL_ERROR "the page has no ${file}: the worker would cache an incomplete page")
  endif()
  file(SHA256 ${PAGE_DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
endforeach()
string(SHA256 build_hash "${hashes}")
string(SUBSTRING ${build_hash} 0 16 BUILD_HASH)
list(TRANSFORM files PREPEND "'")
list(TRANSFORM files APPEND "'")
list(JOIN files ", " PAGE_FILES)
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
