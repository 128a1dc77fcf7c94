# What `cmake --install` and the Debian packages carry. Two packages: `tallero` (the
# programs, the services' units, desktop entries, docs) and `tallero-terminal-sim` (the simulator,
# for trying a station without terminals); each with a -dbgsym package of its debug info.

set(TALLERO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tallero)
install(FILES README.md docs/architecture.md docs/glossary.md docs/central.md packaging/copyright
        DESTINATION ${TALLERO_DOC_DIR} COMPONENT tallero)
install(FILES scripts/demo/einstellung.ini DESTINATION ${TALLERO_DOC_DIR}/examples COMPONENT tallero)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallero-terminal-sim
        COMPONENT simulator)

# Debian wants the changelog and man pages compressed without a time stamp.
function(tallero_gzip source output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
    list(APPEND TALLERO_GZIPPED ${output})
    set(TALLERO_GZIPPED ${TALLERO_GZIPPED} PARENT_SCOPE)
endfunction()
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})
set(TALLERO_GZIPPED)
foreach(page tallero.1 statistik.1 tallerod.8 tallero-zentrale.8 terminal-sim.1)
    tallero_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${packaging_out}/${page}.gz)
endforeach()
tallero_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_out}/changelog.gz)
add_custom_target(tallero_packaging_files ALL DEPENDS ${TALLERO_GZIPPED})

install(FILES ${packaging_out}/tallero.1.gz ${packaging_out}/statistik.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tallero)
install(FILES ${packaging_out}/tallerod.8.gz ${packaging_out}/tallero-zentrale.8.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT tallero)
install(FILES ${packaging_out}/terminal-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT simulator)
install(FILES ${packaging_out}/changelog.gz DESTINATION ${TALLERO_DOC_DIR} COMPONENT tallero)
install(FILES ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallero-terminal-sim
        COMPONENT simulator)

# The services' units, the desktop entries and their icons where Debian looks for them.
install(FILES packaging/tallerod.service packaging/tallero-zentrale.service DESTINATION lib/systemd/system
        COMPONENT tallero)
install(FILES packaging/tallero.desktop packaging/statistik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT tallero)
install(FILES packaging/icons/tallero.svg packaging/icons/tallero-statistik.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT tallero)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallero)
set(CPACK_PACKAGE_VENDOR "Tallero-Team")
set(CPACK_PACKAGE_CONTACT "Tallero-Team <info@tallero.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tallero simulator)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TALLERO_PACKAGE_NAME tallero)
# What the programs load at run time beside their linked libraries: the SQL drivers and Qt's
# German texts; the service user and unit handling of the maintainer scripts.
set(CPACK_DEBIAN_TALLERO_PACKAGE_DEPENDS
    "adduser, init-system-helpers (>= 1.54~), libqt6sql6-sqlite, libqt6sql6-psql, qt6-translations-l10n")
# The extended description's lines stay within 79 characters, as Debian's tools show them.
set(CPACK_COMPONENT_TALLERO_DESCRIPTION "Kundenzählung: Zählstation, Zähldienst und Statistik
Tallero zählt die Kunden, die die Türen eines Geschäfts oder Gebäudes
passieren. An jeder Tür steht ein Lichtschranken-Terminal; die Zählstation
(tallero) oder der Zähldienst ohne Bildschirm (tallerod, als systemd-Dienst
unter dem Benutzer tallero in /var/lib/tallero) fragt die Terminals ab, bucht
die Durchgänge stündlich in eine SQLite-Datenbank, zeigt Tagessummen und
Etagenbelegung und meldet Sabotage. Das Auswertungsprogramm statistik macht
aus den Zählwerten Tabellen, Diagramme, Ausdrucke und Exporte (CSV, Excel,
PDF). tallero-zentrale zeigt der Zentrale einer Kette alle Filialen auf einer
Seite (letzte Meldung, gestörte Terminals, Besucher gegenüber dem Vorjahr).")
set(CPACK_DEBIAN_TALLERO_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm)

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME tallero-terminal-sim)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION "Simulierte Zählterminals für Tallero
Simuliert Lichtschranken-Terminals auf Loopback-Adressen (TCP 3004 und 3001)
mit zufälligen Durchgängen oder realistischem Türverkehr, um eine
Tallero-Station ohne Hardware zu erproben. Nicht für den Betrieb an echten
Türen.")

include(CPack)
