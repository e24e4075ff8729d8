# Writes the changelog of the native Debian package (cmake -P, with VERSION, MAINTAINER,
# SOURCE_DIR and OUTPUT): one entry, for the version of project(). Its date is the commit's
# that the package is built from, or SOURCE_DATE_EPOCH when set, so that the same source makes
# the same package; outside a git checkout, without SOURCE_DATE_EPOCH, it is the time of the
# build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
# Rewritten only when the text changes, so that the compressed file is remade only then.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "tarnmoss-cli (${VERSION}) unstable; urgency=medium

  * Tarnmoss ${VERSION}.

 -- ${MAINTAINER}  ${date}
")
