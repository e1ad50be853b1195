#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor on the embedded
# default ("*localdb" with the sample database). Arguments go to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# The editor reads the local schema classes from qvml_dir/conf/ under its
# working directory; give it one that holds the sample schema.
rundir=build/run
mkdir -p "$rundir/qvml_dir"
ln -sfn ../../data/schema "$rundir/qvml_dir/conf"

editor=build/bin/varnik
if [ -x "$editor" ]; then
  cd "$rundir"
  exec "../../$editor" "$@"
fi

# No editor in this build yet: serve the sample database instead.
server=build/server/varnik-server
db="$rundir/sample.sqlite"
if [ ! -f "$db" ]; then
  "$server" init --db "$db" --schema build/data/schema --sample build/data/sample
fi
if ! "$server" user list --db "$db" | grep -q .; then
  echo "Creating the administrator account 'admin'."
  "$server" user add --db "$db" admin
fi
echo "Serving the sample database on 127.0.0.1:18190; connect as 'admin'. Ctrl+C stops."
exec "$server" serve --db "$db" --listen 127.0.0.1:18190
