# The page's service worker for the site as built: cmake -DSITE=DIR
# -DVERSION=X.Y.Z -DTEMPLATE=web/service_worker.js.in -P site_version.cmake
# writes DIR/service_worker.js with every file of DIR in its list and, in
# its cache's name, the version and a fingerprint of those files' bytes.
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service_worker.js)
list(SORT files)
set(sums "")
set(SITE_FILES "'./'")
foreach(file IN LISTS files)
  file(SHA256 ${SITE}/${file} sum)
  string(APPEND sums "${file} ${sum}\n")
  string(APPEND SITE_FILES ", '${file}'")
endforeach()
string(SHA256 fingerprint "${sums}")
string(SUBSTRING ${fingerprint} 0 12 fingerprint)
set(SITE_VERSION ${VERSION}-${fingerprint})
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
