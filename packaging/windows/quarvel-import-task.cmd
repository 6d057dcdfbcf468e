@echo off
rem One import of this installation folder, for the Windows Task Scheduler
rem (quarvel-import-task.xml). The password is the first line of password.txt
rem beside this file, which only the task's account may read:
rem   icacls "%~dp0password.txt" /inheritance:r /grant:r "%USERNAME%":R
rem It goes to the program on standard input, never on the command line.
cd /d "%~dp0"
if not exist "%~dp0log" mkdir "%~dp0log"
"%~dp0quarvel-import.exe" --dir "%~dp0." --password-stdin < "%~dp0password.txt" >> "%~dp0log\schedule.txt" 2>&1
exit /b %ERRORLEVEL%
