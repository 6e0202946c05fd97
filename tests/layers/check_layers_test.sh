#!/usr/bin/env bash
# The layer check finds each kind of fault in a small tree, and nothing more.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/../../scripts/check_layers.sh" "$here/fixture" 2>&1)
status=$?
want='src/cli/root.h: includes "support/fake_server.h", which is not under src/
src/commands/a/a.h: includes "commands/b/b.h": commands/a may not include commands/b
src/commands/a/a.h: includes "commands/b/b.h", but vl_commands_a does not link vl_commands_b
src/json/json.h: no vl_layer(json DEPS ...) line in CMakeLists.txt
src/json/json.h: includes "base/error.h", but vl_json does not link vl_base
src/store/store.h: includes "cli/root.h": store may not include cli
src/store/store.h: includes "cli/root.h", but vl_store does not link vl_cli
src/text/trim.h: includes <sqlite3.h>, but vl_text does not link SQLite::SQLite3
check_layers: 8 include(s) against the layers or the declared links'
if [[ $status -ne 1 || $out != "$want" ]]; then
  echo "exit status $status, output:"
  echo "$out"
  exit 1
fi
