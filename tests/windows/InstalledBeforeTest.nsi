; Run under Wine by scripts/test-windows.sh: what the installer asks about an upgrader installed already
; (packaging/windows/InstalledBefore.nsh), for each kind of installed version. It writes one line per
; case into the file OUTFILE names with .txt in place of .exe: "ok: ..." or "FAILED: ...".
;
;   makensis -DSOURCE=<repository> -DOUTFILE=<folder>/questions.exe tests/windows/InstalledBeforeTest.nsi
Unicode true
Target amd64-unicode
Name "Trellan-M&X Olvex Upgrader"
OutFile "${OUTFILE}"
SilentInstall silent
RequestExecutionLevel user

!define TORVIX_VERSION "1.11"
!define TORVIX_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TorvixInstallerQuestionTest"
!include "${SOURCE}/packaging/windows/InstalledBefore.nsh"
; The installer calls the rest; this test asks only the question.
!pragma warning disable 6010

Var Results

; An installed upgrader registered with this uninstaller and version (either may be missing), and what
; the installer must ask about it (empty: nothing).
!macro Case uninstaller version expected
  DeleteRegKey HKLM "${TORVIX_UNINSTALL_KEY}"
  ${If} `${uninstaller}` != ""
    WriteRegStr HKLM "${TORVIX_UNINSTALL_KEY}" "UninstallString" `${uninstaller}`
  ${EndIf}
  ${If} "${version}" != ""
    WriteRegStr HKLM "${TORVIX_UNINSTALL_KEY}" "DisplayVersion" "${version}"
  ${EndIf}
  Call TorvixInstalledQuestion
  ${If} $TorvixQuestion S== "${expected}"
    FileWrite $Results "ok: installed '${version}'$\r$\n"
  ${Else}
    FileWrite $Results "FAILED: installed '${version}': asked '$TorvixQuestion', expected '${expected}'$\r$\n"
  ${EndIf}
!macroend

Section
  FileOpen $Results "$EXEDIR\questions.txt" w
  !insertmacro Case "" "" ""
  !insertmacro Case "" "1.9" ""
  !insertmacro Case '"C:\Old\Uninstall.exe"' "1.11" \
    "Trellan-M&X Olvex Upgrader 1.11 is installed already.$\n$\nReinstall it?"
  !insertmacro Case '"C:\Old\Uninstall.exe"' "1.9" \
    "Trellan-M&X Olvex Upgrader 1.9 is installed.$\n$\nUpgrade it to version 1.11?"
  !insertmacro Case '"C:\Old\Uninstall.exe"' "1.12" \
    "Trellan-M&X Olvex Upgrader 1.12 is installed, a newer version than this one.$\n$\nReplace it with the older version 1.11?"
  !insertmacro Case '"C:\Old\Uninstall.exe"' "" \
    "Trellan-M&X Olvex Upgrader is installed already.$\n$\nReplace it with version 1.11?"
  DeleteRegKey HKLM "${TORVIX_UNINSTALL_KEY}"
  FileClose $Results
SectionEnd
