# The Windows installer, made by CPack's NSIS generator (Debian's nsis):
# korvix-card-tester-<version>-win32.exe. It installs under Program Files (Program Files
# (x86) on 64-bit Windows, as for every 32-bit program), puts Start menu entries for the
# tester and for practising on the simulated card and an uninstaller, and tells on its
# last page where the vendor's 8255.dll goes: beside the program, the one folder besides
# the system's that the program loads it from.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME korvix-card-tester)
set(CPACK_PACKAGE_VENDOR "Korvix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bench-test tool for Intel 8255 digital I/O cards")
set(CPACK_PACKAGE_FILE_NAME "korvix-card-tester-${PROJECT_VERSION}-win32")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvix Card Tester")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Korvix Card Tester")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
set(CPACK_NSIS_DISPLAY_NAME "Korvix Card Tester ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Korvix Card Tester")
set(CPACK_NSIS_MUI_ICON "${KORVIX_ICO}")
set(CPACK_NSIS_MUI_UNIICON "${KORVIX_ICO}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "korvix-card-tester.exe")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Start menu: the tester, and the tester on its simulated card.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Korvix Card Tester.lnk' '$INSTDIR\\\\korvix-card-tester.exe'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Korvix Card Tester (practise on the simulated card).lnk' '$INSTDIR\\\\korvix-card-tester.exe' '--simulated'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Korvix Card Tester.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Korvix Card Tester (practise on the simulated card).lnk'")
# The last page says where the card's driver library goes.
set(CPACK_NSIS_FINISH_TITLE "Put the card's 8255.dll beside the program")
set(CPACK_NSIS_DEFINES "!include ${CMAKE_CURRENT_LIST_DIR}/windows-installer-finish.nsh")
include(CPack)
