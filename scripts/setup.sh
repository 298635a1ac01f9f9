#!/usr/bin/env bash
# Installs what the build, the program and the tests need. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' scripts/apt-packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  # A Node.js build that bundles npm (such as NodeSource's) conflicts with Debian's npm package.
  [ "$pkg" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

# Every Node.js package of the project: install from its lock file when node_modules is missing or older.
for dir in . resources/mcp; do
  [ -f "$dir/package.json" ] || continue
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
done

# The page's fonts come from the @fontsource packages installed above.
node scripts/copy-fonts.mjs

# The agent-bridge script the program starts: build dist/index.js when it is missing or older than its sources.
mcp=resources/mcp
if [ -f "$mcp/package.json" ] && { [ ! -f "$mcp/dist/index.js" ] ||
    [ -n "$(find "$mcp/src" "$mcp/build.js" "$mcp/package-lock.json" -newer "$mcp/dist/index.js" -print -quit)" ]; }; then
  echo "setup: npm run build in $mcp"
  (cd "$mcp" && npm run build --silent)
fi

# The WebView2 SDK for the Windows build, from NuGet through the .NET SDK's own client: the pinned package is
# restored into build-deps/nuget/ (nothing else is downloaded). A finished restore is not repeated.
webview2_project=cmake/mingw64/webview2-sdk.csproj
webview2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$webview2_project")
if [ ! -f "build-deps/nuget/microsoft.web.webview2/$webview2_version/build/native/include/WebView2.h" ]; then
  command -v dotnet >/dev/null || { echo "setup: dotnet is needed to fetch the WebView2 SDK from NuGet"; exit 1; }
  echo "setup: restoring Microsoft.Web.WebView2 $webview2_version from NuGet"
  mkdir -p build-deps/webview2-restore
  cp "$webview2_project" build-deps/webview2-restore/
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore build-deps/webview2-restore/webview2-sdk.csproj --packages build-deps/nuget --verbosity quiet
fi
