#!/usr/bin/env sh
# Installs the puppeteer-core that package-lock.json beside this script pins into FOLDER/node_modules with npm ci
# (into a build tree: the system and the source tree are left alone; no browser is downloaded), unless that very
# lock file was installed there already: npm ci empties node_modules first, under the feet of cases of another run
# that use it. Usage: install-driver.sh FOLDER [NPM]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=$1
npm=${2:-npm}
if [ -d "$folder/node_modules" ] && cmp -s "$folder/installed-lock.json" "$here/package-lock.json"; then
  echo "puppeteer-core as package-lock.json pins it is installed in $folder already"
  exit 0
fi
mkdir -p "$folder"
cd "$folder"
rm -f installed-lock.json
cp "$here/package.json" "$here/package-lock.json" .
PUPPETEER_SKIP_DOWNLOAD=1 "$npm" ci --ignore-scripts --no-audit --no-fund
cp package-lock.json installed-lock.json
