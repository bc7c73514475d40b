#!/usr/bin/env bash
# Installs the Debian packages that building and testing tallyfox needs.
# Usage: scripts/install-deps.sh [build|test|package|bench|all]
# Installs only what is missing; as a non-root user it names the packages
# and stops instead of calling sudo behind the user's back.
set -euo pipefail

want="${1:-build}"
build_pkgs=(g++ cmake make pkg-config libutf8proc-dev scdoc)
# dpkg-shlibdeps (dpkg-dev) and file let CPack list the package's dependencies.
package_pkgs=(dpkg-dev file)
test_pkgs=(clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
           libbenchmark-dev bash-completion zsh fish bsdutils groff-base man-db dpkg-dev file)
bench_pkgs=(libbenchmark-dev hyperfine time valgrind)

case "$want" in
  build) pkgs=("${build_pkgs[@]}") ;;
  test|all) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  package) pkgs=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  bench) pkgs=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|package|bench|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "tallyfox: missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
