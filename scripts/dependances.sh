#!/usr/bin/env bash
# Installe les paquets Debian dont Suite a besoin pour se construire et se tester.
# Idempotent : n'appelle apt-get que pour ce qui manque ; root ou sudo.
set -euo pipefail

PAQUETS=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-dev libsqlitecpp-dev libsqlite3-dev libsodium-dev libutf8proc-dev
  libkainjow-mustache-dev nlohmann-json3-dev libxlsxwriter-dev libhpdf-dev
  libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 curl wrk hyperfine
)

manquants=()
for p in "${PAQUETS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done

if [ ${#manquants[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installation : ${manquants[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}"
