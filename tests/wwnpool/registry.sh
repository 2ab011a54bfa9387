#!/usr/bin/env bash
# The fleet's registry, on a PostgreSQL server this test starts: a clone is
# refused at its first change, every name held is claimed before its state
# commits, a moved VM's names stay out of its old host's hands, and neither
# a stopped server nor a kill between claim and commit hands out a name
# twice. Hosts are simulated: a state file and a machine id each.
# Usage: registry.sh WWNPOOL FAIL_DIR_FSYNC_LIBRARY FAKE_FC_KERNEL
source "$(dirname "$0")/rows.sh"
source "$(dirname "$0")/../pg_server.sh"
fail_dir_fsync=$2
# A universally administered MAC: no note on standard error about a local one.
export WWNPOOL_MACHINE_ID=machine-a WWNPOOL_LOCAL=10:00:00:1b:21:0a:0b:0c WWNPOOL_CONFIG=$work/wwnpool.conf
hostb() { WWNPOOL_MACHINE_ID=machine-b "$tool" --state "$work/b" --local 10:00:00:00:00:00:00:0b "$@"; }
clone() { WWNPOOL_MACHINE_ID=machine-clone "$tool" --state "$work/clone" "$@"; }
nowhere() { WWNPOOL_REGISTRY="host=$work/nowhere dbname=wwn" W "$@"; }
# Every name held in a state file, one a line.
held() { for page in 0 1 2 3 4 5 6 7; do WWNPOOL_LOCAL= "$tool" --state "$1" list --page $page 2>/dev/null; done | sort; }

rows <<'ROWS'
a change before the tables exist is refused|3|W alloc||the registry has no wwnpool tables; 'wwnpool registry init' creates them$|=
registry init creates them|0|W registry init|^created the registry's schema, version 1$|^$|
and run again changes nothing|0|W registry init|^the registry's schema is at version 1; nothing to do$|^$|
the first change claims the host and its names|0|W alloc --pair --owner db1|^20:00:00:1b:21:0a:0b:0c 24:00:00:1b:21:0a:0b:0c$||~
as the server's own table says|0|sql "select wwn, owner, partner, host from names order by wwn"|^20:00:00:1b:21:0a:0b:0c,db1,24:00:00:1b:21:0a:0b:0c,10:00:00:1b:21:0a:0b:0c 24:00:00:1b:21:0a:0b:0c,db1,20:00:00:1b:21:0a:0b:0c,10:00:00:1b:21:0a:0b:0c$|^$|
and who, by owner|0|W who --owner db1|^20:00:00:1b:21:0a:0b:0c held by [^ ]+ \(10:00:00:1b:21:0a:0b:0c\) for 'db1', partner 24:00:00:1b:21:0a:0b:0c, since 20[0-9-]+T[0-9:]+Z 24:00|^$|
or by name|0|W who 20:00:00:1b:21:0a:0b:0c 20:07:00:1b:21:0a:0b:0c|^20:00:00:1b:21:0a:0b:0c held by .* 20:07:00:1b:21:0a:0b:0c is claimed by no host$|^$|
a clone that shares the local WWN is refused at its first change, naming the host that holds it|3|clone alloc||^wwnpool: the local WWN 10:00:00:1b:21:0a:0b:0c belongs to host '[^']+' \(machine id machine-a\) in the registry, not to this one \('[^']+', machine id machine-clone\).*nothing was changed; give this host a local WWN of its own with --local$|
so it holds nothing|1|test -s "$work/clone"|^$|^$|
and the fleet's check names it|1|W registry check|^identity: 10:00:00:1b:21:0a:0b:0c is host '[^']+' \(machine id machine-a\); host '[^']+' \(machine id machine-clone\) claimed it too at .* and was refused$|^$|
until it has a local WWN of its own|0|clone --local 10:00:00:00:00:00:00:0c alloc >/dev/null && W registry check|^clean: the registry agrees with the 2 names held here|^$|=
!hostb alloc
a migrated VM's claims move to its new host|0|W relabel --owner db1 --to db1 --host 10:00:00:00:00:00:00:0b|^relabelled 20:00:00:1b:21:0a:0b:0c to db1 relabelled 24:00|^wwnpool: note: the registry holds these names on host '[^']+' now; this host does not hand them out while that claim stands$|
who shows them there, moved|0|W who --owner db1|held by [^ ]+ \(10:00:00:00:00:00:00:0b\) for 'db1', partner 24:00:00:1b:21:0a:0b:0c, since .*, moved from 10:00:00:1b:21:0a:0b:0c 24:00|^$|
a VM that moves back has its claims back|0|W relabel --owner db1 --to db1 --host 10:00:00:1b:21:0a:0b:0c >/dev/null 2>&1; W who --owner db1; W relabel --owner db1 --to db1 --host 10:00:00:00:00:00:00:0b >/dev/null 2>&1|^20:00:00:1b:21:0a:0b:0c held by [^ ]+ \(10:00:00:1b:21:0a:0b:0c\) for 'db1', partner 24:00:00:1b:21:0a:0b:0c, since [^ ]+ 24:00|^$|
released here, they stay claimed there|0|W release --owner db1 && sql "select count(*) from names where owner = 'db1'"|^released 20:00:00:1b:21:0a:0b:0c released 24:00:00:1b:21:0a:0b:0c 2$|^$|~
so this host's alloc passes them by, marking them taken|0|W alloc --pair --rest 0 && W list --long|^20:01:00:1b:21:0a:0b:0c 24:01:00:1b:21:0a:0b:0c ADDRESS .* 20:00:00:1b:21:0a:0b:0c +registry:[^:]+:db1 +- +- 20:01|^$|~
and take refuses them|1|W take 24:00:00:1b:21:0a:0b:0c||24:00:00:1b:21:0a:0b:0c is held by another host in the registry \(registry:[^:]+:db1\); nothing was changed; 'wwnpool who 24:00:00:1b:21:0a:0b:0c' shows the claim$|=
!sql "insert into names (wwn, owner, host) values ('20:02:00:1b:21:0a:0b:0c', 'hba', '10:00:00:00:00:00:00:0b'), ('50:01:b2:10:a0:b0:c0:00', 'hba', '10:00:00:00:00:00:00:0b')"
another tool's claim on a name of this host's pools is passed by too|0|W alloc; W alloc --page 4; sql "select pool_host from names where owner = 'hba'"|^20:03:00:1b:21:0a:0b:0c 50:01:b2:10:a0:b0:c0:01 10:00:00:1b:21:0a:0b:0c 10:00:00:1b:21:0a:0b:0c$||~
an unreachable registry refuses changes in one line|3|nowhere alloc||^wwnpool: the registry cannot be reached: connection to server on socket "$work/nowhere/\.s\.PGSQL\.5432" failed: No such file or directory; .*; nothing was changed; commands that only read work from the state file without it$|=
while reading commands work from the state file|0|nowhere list|^20:00:00:1b:21:0a:0b:0c 20:01|^$|=
a password on the command line is refused before anything is done|2|W --registry "postgresql://wwnpool:secret@localhost/wwn" alloc||holds a password, which every user sees in ps; nothing was done; put it in ~/.pgpass or the file \$PGPASSFILE names$|=
the registry can be named in /etc/wwnpool.conf|0|printf '# fleet\nregistry = %s\n' "$WWNPOOL_REGISTRY" >"$work/wwnpool.conf"; WWNPOOL_REGISTRY= W who 20:00:00:1b:21:0a:0b:0c|held by [^ ]+ \(10:00:00:00:00:00:00:0b\)|^$|
where a line it does not know is refused|2|echo 'registy = x' >"$work/wwnpool.conf"; WWNPOOL_REGISTRY= W alloc||wwnpool.conf line 1: 'registy' is no setting; the one setting is 'registry = CONNINFO'$|=
who without a registry says how to name one|2|rm "$work/wwnpool.conf"; WWNPOOL_REGISTRY= W who 20:00:00:1b:21:0a:0b:0c||'who' works on the fleet's registry: give --registry CONNINFO, set WWNPOOL_REGISTRY, or add 'registry = CONNINFO' to /etc/wwnpool.conf$|
a kill between the claim and the commit leaves a claim without a name|0|KILL_ON_RENAME=1 LD_PRELOAD=$fail_dir_fsync ASAN_OPTIONS=verify_asan_link_order=0 W alloc --owner crash; W registry check; echo $?|^leaked: 20:04:00:1b:21:0a:0b:0c is claimed by this host for 'crash' but free here; sync drops the claim 1$||=
which sync drops|0|W registry sync|^leaked: 20:04:00:1b:21:0a:0b:0c .* synced 10:00:00:1b:21:0a:0b:0c with the registry: 1 repaired, 0 conflicts left$|^$|=
a file that cannot be saved takes its claims back|3|FAIL_FCHMOD=1 LD_PRELOAD=$fail_dir_fsync ASAN_OPTIONS=verify_asan_link_order=0 W alloc --owner lost||cannot set the mode|=
so the registry is clean|0|W registry check|^clean: the registry agrees with the 8 names held here|^$|=
!hba host5 0x21000024ff000005 2; echo 95 >"$work/sys/class/fc_host/host5/refuse"
a vport the kernel refuses leaves no claim behind|0|V vport create host5 --owner web1 2>/dev/null; sql "select count(*) from names where owner = 'web1'"|^0$|^$|=
!rm "$work/sys/class/fc_host/host5/refuse"
a vport's names are claimed|0|V vport create host5 --owner web1 >/dev/null; W who --owner web1|^2[0-9a-f:]+ held by .*for 'web1', partner 2[0-9a-f:]+, since .* 2[0-9a-f:]+ held by .* for 'web1'|^$|~
ROWS

# The server killed mid-run and started again: changes refused while it is
# down, and afterwards every name held here has its claim (before any sync).
for i in $(seq 12); do
  ((i == 4)) && pg_ctl -m immediate stop
  ((i == 8)) && pg_ctl -o "$pg_options" -w start
  W alloc --owner "down$i" >/dev/null 2>&1
  echo "$?" >>"$work/exits"
done
check "changes were refused while the server was down" test "$(sort -u "$work/exits" | tr '\n' ' ')" = "0 3 "
check "and every name held here is claimed" test "$(W registry check)" = "clean: the registry agrees with the $(held "$state" | wc -l) names held here, and no two machines claimed one identity"

# Two machines sharing one identity race through the registry: one wins the
# identity, the other is refused at its first change; none holds a name
# the other does.
WWNPOOL_MACHINE_ID=race-1 "$tool" --state "$work/r1" --local 10:00:00:00:00:00:00:0d alloc --page 3 >/dev/null 2>&1 &
WWNPOOL_MACHINE_ID=race-2 "$tool" --state "$work/r2" --local 10:00:00:00:00:00:00:0d alloc --page 3 >/dev/null 2>&1 &
wait
for i in 1 2 3; do
  for r in r1 r2; do WWNPOOL_MACHINE_ID=race-${r#r} "$tool" --state "$work/$r" --local 10:00:00:00:00:00:00:0d alloc --page 3 >/dev/null 2>&1 & done
  wait
done
check "two machines with one identity: only one holds names" test "$( (held "$work/r1"; held "$work/r2") | sort | uniq -d | wc -l)" = 0 -a -n "$( (held "$work/r1"; held "$work/r2") | head -n 1)"
check "and only one of them has a state" test "$( (test -s "$work/r1" && echo r1; test -s "$work/r2" && echo r2) | wc -l)" = 1
finish
