# Installs the build into a scratch prefix and checks that a desktop finds everything.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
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
file(REMOVE_RECURSE "${PREFIX}")
