; The Windows installer: the bridge and its web app in the user's programs folder, the control
; script and the smooth device in Live's User Library (where live-script/install.py puts them),
; a Start-menu entry, and an uninstaller that takes all of it away again. Per user: no
; administrator rights are asked for. scripts/build-windows.sh passes VERSION, BIN (the built
; programs with the web app beside them), LIVE_SCRIPT (the live-script folder) and OUTFILE.
; A 64-bit installer, like the bridge it carries (and the only kind a 64-bit-only Wine runs).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Corvalink"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Live's default User Library, as install.py finds it.
!define USER_LIBRARY "$PROFILE\Documents\Ableton\User Library"
!define SCRIPT_DEST "${USER_LIBRARY}\Remote Scripts\${PRODUCT}"
!define DEVICE_DEST "${USER_LIBRARY}\${PRODUCT}"
!define DEVICE_FILE "Tessarune-LOM-Smooth.maxpat"
; The Node script the device runs; Max looks for it beside the patch.
!define DEVICE_SCRIPT "corvalink_smooth_receiver.js"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetOutPath "$INSTDIR"
  File "${BIN}\corvalink-bridge.exe"
  ; The web app goes beside the program, where the bridge looks for it.
  File "${BIN}\index.html"
  File "${BIN}\pair.html"
  File "${BIN}\icon.png"
  File /r "${BIN}\css"
  File /r "${BIN}\js"

  ; An older copy of the control script goes first, as install.py does, so no stale file stays.
  RMDir /r "${SCRIPT_DEST}"
  SetOutPath "${SCRIPT_DEST}"
  File /r /x __pycache__ /x *.pyc "${LIVE_SCRIPT}\Corvalink\*.*"
  SetOutPath "${DEVICE_DEST}"
  File "${LIVE_SCRIPT}\device\${DEVICE_FILE}"
  File "${LIVE_SCRIPT}\device\${DEVICE_SCRIPT}"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\corvalink-bridge.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the installer put down, and nothing else: the PIN in %USERPROFILE%\.corvalink is the
; user's (phones paired with it keep working after a reinstall) and stays.
Section "Uninstall"
  Delete "$INSTDIR\corvalink-bridge.exe"
  Delete "$INSTDIR\index.html"
  Delete "$INSTDIR\pair.html"
  Delete "$INSTDIR\icon.png"
  RMDir /r "$INSTDIR\css"
  RMDir /r "$INSTDIR\js"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  RMDir /r "${SCRIPT_DEST}"
  Delete "${DEVICE_DEST}\${DEVICE_FILE}"
  Delete "${DEVICE_DEST}\${DEVICE_SCRIPT}"
  RMDir "${DEVICE_DEST}"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
