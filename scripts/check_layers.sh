#!/usr/bin/env bash
# Fails when an include under src/ runs against the layers, or names a layer or
# library that its target does not link (declared in CMakeLists.txt, directly or
# through a dependency that carries it).
#
# The layers, each above the ones it may include:
#   main -> commands -> commands/<family> -> cli -> client, store -> config -> cliutil
#        -> cmdline -> json -> text -> base
# client may include config; store may not include client or config; a family
# never includes another family; commands (the registry) may include every family.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

below_cli="client store config cliutil cmdline json text base"
declare -A allowed=(
  [base]=""
  [text]="base"
  [json]="text base"
  [cmdline]="json text base"
  [cliutil]="cmdline json text base"
  [config]="cliutil cmdline json text base"
  [client]="config cliutil cmdline json text base"
  [store]="cliutil cmdline json text base"
  [cli]="$below_cli"
)
# The libraries behind third-party headers, by the header's first path segment.
declare -A library_of=(
  [fmt]=vl_fmt
  [re2]=PkgConfig::RE2
  [sqlite3.h]=SQLite::SQLite3
  [curl]=vl_curl_headers
  [openssl]=OpenSSL::Crypto
  ["toml++"]=vl_toml
  [unicode]=ICU::uc
)

# Each layer's declared dependencies, from its one-line vl_layer(<name> DEPS ...).
declare -A deps=()
while read -r name rest; do
  deps[$name]=$rest
done < <(sed -n 's/^vl_layer(\([^ )]*\) DEPS \(.*\))$/\1 \2/p' CMakeLists.txt)
deps[main]=vl_commands

# Every target a layer links, transitively.
closure() {
  local -A seen=()
  local todo=(${deps[$1]:-}) dep
  while ((${#todo[@]})); do
    dep=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -n ${seen[$dep]:-} ]] && continue
    seen[$dep]=1
    if [[ $dep == vl_* ]]; then
      local layer
      for layer in "${!deps[@]}"; do
        [[ vl_${layer//\//_} == "$dep" ]] && todo+=(${deps[$layer]})
      done
    fi
  done
  echo "${!seen[@]}"
}

layer_of() {  # src/<layer>/file -> <layer>, src/main.cpp -> main; the answer in $layer_found
  local path=${1#src/}
  layer_found=${path%/*}
  [[ $path == */* ]] || layer_found=main
}

may_include() {  # <layer> <included layer>
  local from=$1 to=$2
  [[ $from == "$to" ]] && return 0
  case $from in
    main) [[ $to == commands || $to == commands/* || " $below_cli cli " == *" $to "* ]] ;;
    commands) [[ $to == commands/* || " $below_cli cli " == *" $to "* ]] ;;
    commands/*) [[ " $below_cli cli " == *" $to "* ]] ;;
    *) [[ -n ${allowed[$from]+set} && " ${allowed[$from]} " == *" $to "* ]] ;;
  esac
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

declare -A linked=()
while IFS=: read -r file _ line; do
  layer_of "$file"
  layer=$layer_found
  if [[ -z ${linked[$layer]+set} ]]; then
    [[ $layer == main || -n ${deps[$layer]+set} ]] || fail "$file: no vl_layer($layer DEPS ...) line in CMakeLists.txt"
    linked[$layer]=" $(closure "$layer") "
  fi
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    header=${BASH_REMATCH[1]}
    if [[ ! -f src/$header ]]; then
      fail "$file: includes \"$header\", which is not under src/"
      continue
    fi
    layer_of "src/$header"
    to=$layer_found
    may_include "$layer" "$to" || fail "$file: includes \"$header\": $layer may not include $to"
    target=vl_${to//\//_}
    [[ $to == "$layer" || ${linked[$layer]} == *" $target "* ]] ||
      fail "$file: includes \"$header\", but vl_${layer//\//_} does not link $target"
  elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
    header=${BASH_REMATCH[1]}
    library=${library_of[${header%%/*}]:-}
    [[ -z $library || ${linked[$layer]} == *" $library "* ]] ||
      fail "$file: includes <$header>, but vl_${layer//\//_} does not link $library"
  fi
done < <(grep -rn --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include' src | LC_ALL=C sort)

if ((failures)); then
  echo "check_layers: $failures include(s) against the layers or the declared links" >&2
  exit 1
fi
