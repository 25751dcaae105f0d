# What `cmake --install` puts under the prefix:
#   bin/                 pictavo-cli and, when built, pictavo
#   share/pictavo/       the program folder: Templates, Backgrounds, Samples,
#                        Settings (the repository's data/ without data/linux)
#   share/man/man1/      the manual pages (docs/man/*.scd through scdoc, gzipped)
#   share/bash-completion/completions/pictavo-cli
#   share/doc/pictavo/   copyright and changelog
# and with the desktop program its desktop entry, AppStream metainfo, icons in
# hicolor (scalable SVG and PNG sizes rendered from it with rsvg-convert) and
# the MIME types of album settings (.alb) and resume logs (.ftp).
include(GNUInstallDirs)

set(PICTAVO_LINUX_DATA ${PROJECT_SOURCE_DIR}/data/linux)
set(PICTAVO_APP_ID org.pictavo.Pictavo)

# An installed program finds its program folder at this path relative to its
# bin folder; a program that runs from the build tree (tests, tools) uses the
# repository's data folder instead. Only a program inside the build tree may
# fall back to the repository, so a broken install shows itself.
file(RELATIVE_PATH pictavo_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/pictavo)
target_compile_definitions(pictavo_settings PRIVATE
  PICTAVO_DATA_FROM_BIN="${pictavo_data_from_bin}"
  PICTAVO_INSTALLED_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/pictavo"
  PICTAVO_BUILD_DIR="${PROJECT_BINARY_DIR}")

# Programs.
install(TARGETS pictavo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pictavo)
  install(TARGETS pictavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The program folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pictavo
        PATTERN linux EXCLUDE)

# Manual pages.
find_program(PICTAVO_SCDOC scdoc)
set(pictavo_man_pages pictavo-cli)
if(TARGET pictavo)
  list(APPEND pictavo_man_pages pictavo)
endif()
if(PICTAVO_SCDOC)
  set(pictavo_man_outputs)
  foreach(page IN LISTS pictavo_man_pages)
    set(in ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(out ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" < \"$1\" > \"$2.roff\" && gzip -9n < \"$2.roff\" > \"$2\""
              ${PICTAVO_SCDOC} ${in} ${out}
      DEPENDS ${in}
      COMMENT "Writing the manual page ${page}.1"
      VERBATIM)
    list(APPEND pictavo_man_outputs ${out})
  endforeach()
  add_custom_target(pictavo_man ALL DEPENDS ${pictavo_man_outputs})
  install(FILES ${pictavo_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc not found: the manual pages are not built (apt install scdoc)")
endif()

# Shell completion.
install(FILES ${PICTAVO_LINUX_DATA}/pictavo-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pictavo-cli)

# Copyright and changelog, as a Debian package carries them.
set(pictavo_changelog_gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${pictavo_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${PICTAVO_LINUX_DATA}/changelog
          ${pictavo_changelog_gz}
  DEPENDS ${PICTAVO_LINUX_DATA}/changelog
  VERBATIM)
add_custom_target(pictavo_changelog ALL DEPENDS ${pictavo_changelog_gz})
install(FILES ${PICTAVO_LINUX_DATA}/copyright ${pictavo_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Desktop integration of the window program.
if(TARGET pictavo)
  install(FILES ${PICTAVO_LINUX_DATA}/${PICTAVO_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PICTAVO_LINUX_DATA}/${PICTAVO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PICTAVO_LINUX_DATA}/${PICTAVO_APP_ID}.mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${PICTAVO_APP_ID}.xml)

  set(pictavo_icon_svg ${PICTAVO_LINUX_DATA}/icons/${PICTAVO_APP_ID}.svg)
  install(FILES ${pictavo_icon_svg}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(PICTAVO_RSVG_CONVERT rsvg-convert)
  if(PICTAVO_RSVG_CONVERT)
    set(pictavo_icon_pngs)
    foreach(size 16 24 32 48 64 128 256)
      set(dir ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps)
      add_custom_command(
        OUTPUT ${dir}/${PICTAVO_APP_ID}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${PICTAVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${PICTAVO_APP_ID}.png
                ${pictavo_icon_svg}
        DEPENDS ${pictavo_icon_svg}
        VERBATIM)
      list(APPEND pictavo_icon_pngs ${dir}/${PICTAVO_APP_ID}.png)
      install(FILES ${dir}/${PICTAVO_APP_ID}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(pictavo_icons ALL DEPENDS ${pictavo_icon_pngs})
  else()
    message(WARNING "rsvg-convert not found: only the scalable icon is installed "
                    "(apt install librsvg2-bin)")
  endif()
endif()
