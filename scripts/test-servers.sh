#!/usr/bin/env bash
# Starts (or stops) private PostgreSQL and MariaDB servers on 127.0.0.1 for the tests.
# Data lives in a temporary directory; nothing of the system's own instances is used.
#   scripts/test-servers.sh start   -> prints the variables the tests read, and writes them to $DIR/env
#   scripts/test-servers.sh stop
#   scripts/test-servers.sh start|stop pg|mysql   -> one of the two only
set -euo pipefail

DIR=${DBC_TEST_SERVERS_DIR:-/tmp/dbc-test-servers}
PG_PORT=${DBC_TEST_PG_PORT:-54329}
MY_PORT=${DBC_TEST_MYSQL_PORT:-33069}
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
# Test-only credentials for the password-authenticated roles; override from the environment.
TEST_PASSWORD=${DBC_TEST_PASSWORD:-dbc-test-secret}

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

wait_for() {  # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.2
  done
}

start_pg() {
  local data=$DIR/pg/data
  if [ ! -f "$data/PG_VERSION" ]; then
    mkdir -p "$DIR/pg"
    [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$DIR/pg"
    local pwfile=$DIR/pg/pwfile
    printf '%s\n' "$TEST_PASSWORD" > "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
    as_postgres "$PG_BIN/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
      --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 >"$DIR/pg/initdb.log" 2>&1
    rm -f "$pwfile"
    # The superuser may connect without a password from loopback; the role dbc_user must authenticate.
    cat > "$data/pg_hba.conf" <<HBA
local all all trust
host all postgres 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  fi
  if ! as_postgres "$PG_BIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    as_postgres "$PG_BIN/pg_ctl" -D "$data" -l "$DIR/pg/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$PG_PORT -c unix_socket_directories=$DIR/pg -c max_connections=200 -c fsync=off" start >/dev/null
  fi
  wait_for 30 "$PG_BIN/pg_isready" -h 127.0.0.1 -p "$PG_PORT"
  as_postgres "$PG_BIN/psql" -h "$DIR/pg" -p "$PG_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 -q >/dev/null <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'dbc_user') THEN
    CREATE ROLE dbc_user LOGIN PASSWORD '$TEST_PASSWORD';
  END IF;
END \$\$;
SELECT 'CREATE DATABASE dbc_test' WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = 'dbc_test')\gexec
ALTER DATABASE dbc_test OWNER TO dbc_user;
\\c dbc_test
ALTER SCHEMA public OWNER TO dbc_user;
SQL
}

start_mysql() {
  local data=$DIR/mysql/data
  mkdir -p "$DIR/mysql"
  local run_user=mysql
  [ "$(id -u)" -ne 0 ] && run_user=$(id -un)
  if [ ! -d "$data/mysql" ]; then
    mkdir -p "$data"
    [ "$(id -u)" -eq 0 ] && chown -R mysql:mysql "$DIR/mysql"
    mariadb-install-db --no-defaults --user="$run_user" --datadir="$data" \
      --auth-root-authentication-method=normal --skip-test-db >"$DIR/mysql/install.log" 2>&1
  fi
  if ! mariadb-admin --no-defaults -h 127.0.0.1 -P "$MY_PORT" -u root ping >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] && chown -R mysql:mysql "$DIR/mysql"
    nohup mariadbd --no-defaults --user="$run_user" --datadir="$data" --bind-address=127.0.0.1 \
      --port="$MY_PORT" --socket="$DIR/mysql/mysql.sock" --pid-file="$DIR/mysql/mysqld.pid" \
      --log-error="$DIR/mysql/server.log" --skip-name-resolve --innodb-flush-log-at-trx-commit=0 \
      --max-connections=300 >/dev/null 2>&1 &
    wait_for 60 mariadb-admin --no-defaults -h 127.0.0.1 -P "$MY_PORT" -u root ping || {
      echo "test-servers: MariaDB did not start; see $DIR/mysql/server.log" >&2; tail -n 20 "$DIR/mysql/server.log" >&2; exit 1; }
  fi
  mariadb --no-defaults -h 127.0.0.1 -P "$MY_PORT" -u root <<SQL
CREATE DATABASE IF NOT EXISTS dbc_test;
CREATE USER IF NOT EXISTS 'dbc_user'@'127.0.0.1' IDENTIFIED BY '$TEST_PASSWORD';
CREATE USER IF NOT EXISTS 'dbc_user'@'localhost' IDENTIFIED BY '$TEST_PASSWORD';
GRANT ALL ON *.* TO 'dbc_user'@'127.0.0.1';
GRANT ALL ON *.* TO 'dbc_user'@'localhost';
SQL
}

write_env() {
  cat > "$DIR/env" <<ENV
export DBC_TEST_PG_HOST=127.0.0.1
export DBC_TEST_PG_PORT=$PG_PORT
export DBC_TEST_PG_USER=dbc_user
export DBC_TEST_PG_PASSWORD=$TEST_PASSWORD
export DBC_TEST_PG_DATABASE=dbc_test
export DBC_TEST_PG_SUPERUSER=postgres
export DBC_TEST_PG_URL=postgresql://dbc_user:$TEST_PASSWORD@127.0.0.1:$PG_PORT/dbc_test
export DBC_TEST_MYSQL_HOST=127.0.0.1
export DBC_TEST_MYSQL_PORT=$MY_PORT
export DBC_TEST_MYSQL_USER=dbc_user
export DBC_TEST_MYSQL_PASSWORD=$TEST_PASSWORD
export DBC_TEST_MYSQL_DATABASE=dbc_test
ENV
  cat "$DIR/env"
}

stop_pg() {
  if [ -f "$DIR/pg/data/PG_VERSION" ]; then
    as_postgres "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -m fast stop >/dev/null 2>&1 || true
  fi
}

stop_mysql() {
  if [ -f "$DIR/mysql/mysqld.pid" ]; then
    kill "$(cat "$DIR/mysql/mysqld.pid")" 2>/dev/null || true
    wait_for 30 test ! -e "$DIR/mysql/mysqld.pid" || true
  fi
}

# The second argument limits the command to one server (the fault tests stop and start
# their own private pair one at a time).
which=${2:-both}
case "${1:-}" in
  start)
    mkdir -p "$DIR"; chmod 755 "$DIR"
    [ "$which" = mysql ] || start_pg
    [ "$which" = pg ] || start_mysql
    write_env ;;
  stop)
    [ "$which" = mysql ] || stop_pg
    [ "$which" = pg ] || stop_mysql ;;
  *) echo "usage: $0 start|stop [pg|mysql]" >&2; exit 2 ;;
esac
