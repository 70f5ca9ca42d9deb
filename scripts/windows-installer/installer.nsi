; The Windows installer of the e-Torq MX33 service tool's console programs, for one user: no
; administrator rights, installed under %LOCALAPPDATA%\Programs, listed in the user's Apps and
; removed by its uninstaller. The programs keep the layout the Linux package has, so that they
; know they are installed and keep the user's files in %APPDATA%\etorq-mx33-tool:
;   lib\etorq-mx33-tool\    eTorqMX33.exe, fwloader.exe, KRVINTFC.dll, PICBOOT_M.dll
;   share\etorq-mx33-tool\  config.xml, fwloader.INI (the shipped copies, read-only)
;   README.txt
; Made by scripts/package-windows (makensis) with BIN (the programs' folder), README, VERSION
; and OUTPUT defined.

; A 64-bit installer, as the programs are.
Target amd64-unicode

!define PACKAGE "etorq-mx33-tool"
!define NAME "e-Torq MX33 Service Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PACKAGE}"

Name "${NAME} ${VERSION}"
OutFile "${OUTPUT}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Programs"
    SetOutPath "$INSTDIR\lib\${PACKAGE}"
    File "${BIN}\eTorqMX33.exe"
    File "${BIN}\fwloader.exe"
    File "${BIN}\KRVINTFC.dll"
    File "${BIN}\PICBOOT_M.dll"
    SetOutPath "$INSTDIR\share\${PACKAGE}"
    File "${BIN}\config.xml"
    File "${BIN}\fwloader.INI"
    SetOutPath "$INSTDIR"
    File "/oname=README.txt" "${README}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; A command prompt in the programs' folder, the README and the uninstaller in the Start menu.
    CreateDirectory "$SMPROGRAMS\${NAME}"
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME} (command prompt).lnk" "$SYSDIR\cmd.exe" \
        '/k "eTorqMX33.exe --help"' "" "" SW_SHOWNORMAL "" "$INSTDIR\lib\${PACKAGE}"
    CreateShortcut "$SMPROGRAMS\${NAME}\README.lnk" "$INSTDIR\README.txt"
    CreateShortcut "$SMPROGRAMS\${NAME}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "e-Torq MX33 service tool developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there and nothing else: the user's folder in %APPDATA% and any
; file the user added beside the programs stay.
Section "Uninstall"
    Delete "$INSTDIR\lib\${PACKAGE}\eTorqMX33.exe"
    Delete "$INSTDIR\lib\${PACKAGE}\fwloader.exe"
    Delete "$INSTDIR\lib\${PACKAGE}\KRVINTFC.dll"
    Delete "$INSTDIR\lib\${PACKAGE}\PICBOOT_M.dll"
    Delete "$INSTDIR\share\${PACKAGE}\config.xml"
    Delete "$INSTDIR\share\${PACKAGE}\fwloader.INI"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR\lib\${PACKAGE}"
    RMDir "$INSTDIR\lib"
    RMDir "$INSTDIR\share\${PACKAGE}"
    RMDir "$INSTDIR\share"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}\${NAME} (command prompt).lnk"
    Delete "$SMPROGRAMS\${NAME}\README.lnk"
    Delete "$SMPROGRAMS\${NAME}\Uninstall.lnk"
    RMDir "$SMPROGRAMS\${NAME}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
