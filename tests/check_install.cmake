# Installs the build into a scratch prefix and checks that a desktop finds everything, and that
# the menu entry and the software-centre metadata pass their validators.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPREFIX=... -DAPPSTREAMCLI=...
#         -DDESKTOP_FILE_VALIDATE=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file
    bin/clipvario
    lib/clipvario/clipvario
    lib/clipvario/HAND-M.CUR
    lib/clipvario/x/o.cjs
    "lib/clipvario/Samples/Sample 1 - colour bars and tone.mp4"
    "lib/clipvario/Samples/Sample 2 - test card and beeps.mp4"
    "lib/clipvario/Samples/Sample 3 - silent screen recording.mp4"
    share/applications/clipvario.desktop
    share/metainfo/com.quenwick.Clipvario.metainfo.xml
    share/icons/hicolor/256x256/apps/clipvario.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/clipvario.desktop" entry)
foreach(line "Exec=clipvario" "Icon=clipvario" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
# No network here: the addresses the metadata names are not fetched.
foreach(check "${DESKTOP_FILE_VALIDATE};${PREFIX}/share/applications/clipvario.desktop"
    "${APPSTREAMCLI};validate;--no-net;${PREFIX}/share/metainfo/com.quenwick.Clipvario.metainfo.xml")
  list(GET check 0 tool)
  if(NOT tool)
    message(FATAL_ERROR "a validator is missing (appstream, desktop-file-utils): ${check}")
  endif()
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${check}: ${result}\n${out}")
  endif()
endforeach()
# The metadata shows the README's screenshots, in its order and with its captions.
file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCHALL "!\\[[^]]*\\]\\(docs/[^)]*\\)" shots "${readme}")
file(READ "${PREFIX}/share/metainfo/com.quenwick.Clipvario.metainfo.xml" meta)
string(REGEX MATCHALL "<caption>[^<]*</caption>[ \n]*<image>[^<]*/[^</]*</image>" shown "${meta}")
set(expected "")
foreach(shot IN LISTS shots)
  string(REGEX REPLACE "!\\[([^]]*)\\]\\(docs/([^)]*)\\)" "\\1|\\2" shot "${shot}")
  list(APPEND expected "${shot}")
endforeach()
set(found "")
foreach(shot IN LISTS shown)
  string(REGEX REPLACE "<caption>([^<]*)</caption>[ \n]*<image>[^<]*/([^</]*)</image>" "\\1|\\2"
         shot "${shot}")
  list(APPEND found "${shot}")
endforeach()
if(NOT expected OR NOT found STREQUAL expected)
  message(FATAL_ERROR "the metadata's screenshots (${found}) are not the README's (${expected})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
