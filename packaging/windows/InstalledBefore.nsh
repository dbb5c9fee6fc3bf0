; What the installer says and does when an upgrader is installed already. Before the first page it
; asks: to reinstall the same version, to upgrade an older one, or to replace a newer one. Only when
; the files are about to be copied does the installed upgrader's own uninstaller remove it, so that
; leaving the installer on any page keeps it as it was. A silent install asks nothing and replaces it.
;
; The installer defines TORVIX_VERSION (its own version) and TORVIX_UNINSTALL_KEY (the key under HKLM
; where an installed upgrader registers its uninstaller) before it includes this file.

!include LogicLib.nsh
!include WordFunc.nsh
!include FileFunc.nsh

Var TorvixQuestion

; Sets TorvixQuestion to what to ask about the installed upgrader: empty when there is none.
Function TorvixInstalledQuestion
  Push $0
  Push $1
  Push $2
  ReadRegStr $0 HKLM "${TORVIX_UNINSTALL_KEY}" "UninstallString"
  ReadRegStr $1 HKLM "${TORVIX_UNINSTALL_KEY}" "DisplayVersion"
  StrCpy $TorvixQuestion ""
  ${If} $0 != ""
    ${If} $1 == ""
      StrCpy $TorvixQuestion "$(^Name) is installed already.$\n$\nReplace it with version ${TORVIX_VERSION}?"
    ${Else}
      ; 0: the same version, 1: the installed one is newer, 2: this one is.
      ${VersionCompare} $1 "${TORVIX_VERSION}" $2
      ${If} $2 == 0
        StrCpy $TorvixQuestion "$(^Name) ${TORVIX_VERSION} is installed already.$\n$\nReinstall it?"
      ${ElseIf} $2 == 2
        StrCpy $TorvixQuestion "$(^Name) $1 is installed.$\n$\nUpgrade it to version ${TORVIX_VERSION}?"
      ${Else}
        StrCpy $TorvixQuestion "$(^Name) $1 is installed, a newer version than this one.$\n$\nReplace it with the older version ${TORVIX_VERSION}?"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Before the first page: No leaves the installer, the installed upgrader untouched.
Function TorvixAskAboutInstalled
  Call TorvixInstalledQuestion
  ${If} $TorvixQuestion != ""
    MessageBox MB_YESNO|MB_ICONQUESTION "$TorvixQuestion" /SD IDYES IDYES +2
    Abort
  ${EndIf}
FunctionEnd
!define MUI_CUSTOMFUNCTION_GUIINIT TorvixAskAboutInstalled

; In the install section, before the files are copied: the installed upgrader's uninstaller, silent,
; run from its folder so that the installer waits for it.
Function TorvixRemoveInstalled
  Push $0
  Push $1
  Push $2
  ReadRegStr $0 HKLM "${TORVIX_UNINSTALL_KEY}" "UninstallString"
  ; The value is quoted.
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 -1 1
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} ${FileExists} $0
    ${GetParent} $0 $1
    DetailPrint "Removing the installed upgrader from $1"
    ClearErrors
    ExecWait '"$0" /S _?=$1' $2
    ${If} ${Errors}
    ${OrIf} $2 != 0
      MessageBox MB_OK|MB_ICONSTOP "The installed $(^Name) could not be removed.$\n$\nRemove it in Settings > Apps, then run this installer again." /SD IDOK
      Abort
    ${EndIf}
    ; Run from its own folder, the uninstaller cannot delete itself.
    Delete $0
    RMDir $1
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
