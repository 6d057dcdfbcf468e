; The Windows installer of Quarvel考勤: both programs under Program Files, a
; data folder the clerk may write in %ProgramData%, Start menu and desktop
; shortcuts, and, when chosen, a scheduled quarvel-import every 10 minutes.
; make-installer stages the files and runs makensis with STAGE, OUTFILE and
; VERSION defined.
Unicode true
; 64-bit like the programs: runs where a 64-bit-only prefix or PC has no 32-bit layer.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"

!define PRODUCT "Quarvel考勤"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel"
!define TASK_NAME "Quarvel考勤导入"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "Quarvel"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Quarvel"

!define MUI_ICON "${STAGE}/quarvel.ico"
!define MUI_UNICON "${STAGE}/quarvel.ico"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
Page custom TaskPasswordPage TaskPasswordLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quarvel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Var DataDir
Var TaskPassword
Var PasswordField

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} 需要64位的Windows。" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${PRODUCT}（必需）" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"

  ; Settings, log and lock live here when the program folder is not
  ; writable for the clerk; every user of the PC may change them.
  StrCpy $DataDir "$APPDATA\${PRODUCT}"
  CreateDirectory "$DataDir"
  nsExec::ExecToLog 'icacls "$DataDir" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\quarvel.exe" "" "$INSTDIR\quarvel.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\quarvel.exe" "" "$INSTDIR\quarvel.exe" 0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quarvel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarvel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Every 10 minutes, as the local system account, whether anyone is signed in
; or not. The sign-in password is kept in a file that only the system and
; administrators can read; quarvel-import reads it from standard input.
Section /o "每10分钟自动导入打卡记录（计划任务）" SecTask
  StrCpy $DataDir "$APPDATA\${PRODUCT}"
  CreateDirectory "$DataDir\log"
  FileOpen $1 "$DataDir\password.txt" w
  FileClose $1
  nsExec::ExecToLog 'icacls "$DataDir\password.txt" /inheritance:r /grant:r *S-1-5-18:F *S-1-5-32-544:F'
  Pop $0
  ; In the ANSI code page, as quarvel-import reads standard input.
  FileOpen $1 "$DataDir\password.txt" w
  FileWrite $1 "$TaskPassword"
  FileClose $1
  nsExec::ExecToLog 'schtasks /Create /F /TN "${TASK_NAME}" /SC MINUTE /MO 10 /RU SYSTEM /TR "cmd.exe /c \"\"$INSTDIR\quarvel-import.exe\" --password-stdin < \"$DataDir\password.txt\" >> \"$DataDir\log\schedule.txt\" 2>&1\""'
  Pop $0
SectionEnd

Function TaskPasswordPage
  ${IfNot} ${SectionIsSelected} ${SecTask}
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "自动导入" "计划任务用登录时记住的企业账号和手机号码登录云端。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "请输入该手机号码的登录密码。密码只保存在仅系统和管理员可读的文件中。"
  Pop $0
  ${NSD_CreatePassword} 0 30u 100% 12u ""
  Pop $PasswordField
  nsDialogs::Show
FunctionEnd

Function TaskPasswordLeave
  ${NSD_GetText} $PasswordField $TaskPassword
FunctionEnd

Section "Uninstall"
  nsExec::ExecToLog 'schtasks /Delete /F /TN "${TASK_NAME}"'
  Pop $0
  Delete "$DESKTOP\${PRODUCT}.lnk"
  RMDir /r "$SMPROGRAMS\${PRODUCT}"
  ; The data folder keeps the clerk's settings and log; the stored task
  ; password goes.
  Delete "$APPDATA\${PRODUCT}\password.txt"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
