#!/usr/bin/env bash
# The Windows installer under Wine (run by CTest inside tests/win32/run.sh, which provides the prefix and display):
# a silent install into a folder of its own puts every file and the Start-menu shortcut in place; a program in
# the installed folder finds the installed resources through the program's own search, and murmelo.exe carries
# its version and icon; the silent uninstaller removes what was installed, the start with the system included.
set -uo pipefail
installer=$1
probe=$2
failures=0
checks=0
check() {  # check DESCRIPTION COMMAND...
  local description=$1; shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $description"; else echo "FAILED: $description"; failures=$((failures + 1)); fi
}

[ -f "$installer" ] || { echo "installer: $installer is missing (tests/win32/run.sh builds it with cpack)"; exit 1; }
windows_dir='C:\murmelo-installer-test'
dir=$WINEPREFIX/drive_c/murmelo-installer-test
rm -rf "$dir"
trap 'rm -rf "$dir"' EXIT

timeout 180 wine "$installer" /S "/D=$windows_dir" >/dev/null 2>&1
check "the silent install ends with success" test $? -eq 0
for file in murmelo.exe WebView2Loader.dll Uninstall.exe resources/it-terms-dictionary.json \
            resources/mcp/dist/index.js; do
  check "installed: $file" test -s "$dir/$file"
done
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Murmelo.lnk' 2>/dev/null | head -1)
check "a Start-menu shortcut" test -n "$shortcut"

cp "$probe" "$dir/"
report=$(timeout 120 wine "$windows_dir\\$(basename "$probe")" 2>/dev/null | tr -d '\r')
echo "installed program reports: $report"
field() { node -e 'const r = JSON.parse(process.argv[1]); const v = r[process.argv[2]]; console.log(typeof v === "string" ? v : JSON.stringify(v))' "$report" "$1"; }
check "the dictionary is found in the installed folder" \
  test "$(field dictionary)" = 'C:\murmelo-installer-test\resources\it-terms-dictionary.json'
check "the agent-bridge script is found in the installed folder" \
  test "$(field script)" = 'C:\murmelo-installer-test\resources\mcp\dist\index.js'
names_script() {
  node -e 'const config = JSON.parse(JSON.parse(process.argv[1]).ide_config);
           process.exit(config.mcpServers.murmelo.args[0] === process.argv[2] ? 0 : 1)' "$report" "$1" 2>/dev/null
}
check "setup_ide_config names the installed script" names_script 'C:/murmelo-installer-test/resources/mcp/dist/index.js'
check "murmelo.exe carries version 1.0.0" test "$(field version)" = 1.0.0.0
check "murmelo.exe carries its icon" test "$(field icons)" -ge 1
rm -f "$dir/$(basename "$probe")"

# The program's own "Start with the system" value, as the switch writes it.
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg add "$run_key" /v Murmelo /t REG_SZ /d "\"$windows_dir\\murmelo.exe\"" /f >/dev/null 2>&1
starts_with_system() { wine reg query "$run_key" /v Murmelo >/dev/null 2>&1; }
check "the start with the system is set before the uninstall" starts_with_system

# "_?=" keeps the uninstaller in place and waits for it, instead of returning while a copy of it works on.
timeout 180 wine "$windows_dir\\Uninstall.exe" /S "_?=$windows_dir" >/dev/null 2>&1
check "the silent uninstall ends with success" test $? -eq 0
for file in murmelo.exe WebView2Loader.dll resources; do
  check "removed: $file" test ! -e "$dir/$file"
done
check "the shortcut is removed" test ! -e "$shortcut"
check "the start with the system is removed" test "$(starts_with_system; echo $?)" -ne 0

echo "installer: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
