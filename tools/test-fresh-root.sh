#!/usr/bin/env bash
# Runs the README's two commands, ./run and ./test, as a new user would on a fresh Debian 12 machine: in a
# minimal Debian 12 root made by debootstrap (once, kept in a cache outside the checkout) from the Debian
# mirror apt uses here, copied afresh for each run, holding a clean clone of the committed HEAD (or of REF) of
# the checkout this script is in, so that nothing uncommitted and nothing of this machine's installed packages
# takes part. Each command runs, as root, in mount and process namespaces of their own whose / is that root;
# it sees the host only through /sys, /dev and the network (its /proc, /dev/shm, /tmp and /run are its own),
# and every process it started ends with it. Prints each command's exit code, its time and where its log is.
# It changes nothing on the host but its cache (and installs debootstrap and git: tools/install-deps.sh
# fresh-root).
# With --debian 13 the root is Debian 13's (trixie, from the same mirrors), and with --deb a package built here
# is checked in it instead: tests/end_to_end/deb_package_test.sh, from the clone, installs it with apt-get,
# plays it and purges it there.
# Usage: tools/test-fresh-root.sh [--debian 12|13] [--deb FILE] [--ref REF] [--cpus N] [--only run|test] [--keep]
#                                 [--new-root] [-- TEST_ARGS]
#   --debian N   the Debian release of the root: 12 (bookworm, the default) or 13 (trixie)
#   --deb FILE   instead of ./run and ./test: what the package test needs installed (tools/install-deps.sh
#                deb-check), then the package test on FILE (a .deb of tools/package-deb.sh's)
#   --ref REF    the commit to clone (default HEAD)
#   --cpus N     run the commands on N of this machine's cores (nproc inside, so ./test's -j, says N)
#   --only CMD   run ./run or ./test alone (./test alone still finds nothing installed before it)
#   --keep       keep the run's root afterwards (it holds what the commands installed and built) to look into
#   --new-root   make the cached Debian root again (as for a newer point release)
#   TEST_ARGS    passed to ./test (to ctest: -R NAME for one case; the whole of it is run without them)
# The cache is ORUKADEMU_FRESH_ROOT_CACHE, by default ~/.cache/orukademu-fresh-root: base/ is the debootstrap
# root of Debian 12, base-13/ Debian 13's, runs/ID/ a run's logs (and its root with --keep).
set -euo pipefail
main() {
  checkout=$(cd "$(dirname "$0")/.." && pwd)
  ref=HEAD cpus= only= keep=0 new_root=0 debian=12 deb=
  while [ $# -gt 0 ]; do
    case "$1" in
      --debian) debian=$2; shift 2 ;;
      --deb) deb=$2; shift 2 ;;
      --ref) ref=$2; shift 2 ;;
      --cpus) cpus=$2; shift 2 ;;
      --only) only=$2; shift 2 ;;
      --keep) keep=1; shift ;;
      --new-root) new_root=1; shift ;;
      --) shift; break ;;
      *) sed -n '/^# Usage/,/^# The cache/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
  done
  case "$only" in ''|run|test) ;; *) echo "error: --only takes run or test" >&2; exit 2 ;; esac
  case "$debian" in
    12) release=bookworm base_name=base ;;
    13) release=trixie base_name=base-13 ;;
    *) echo "error: --debian takes 12 or 13" >&2; exit 2 ;;
  esac
  if [ -n "$deb" ]; then
    [ -z "$only" ] || { echo "error: --deb runs neither ./run nor ./test" >&2; exit 2; }
    [[ -f "$deb" && "$(basename "$deb")" == orukademu_*_amd64.deb ]] ||
      { echo "error: --deb takes a package orukademu_*_amd64.deb: $deb" >&2; exit 2; }
    deb=$(realpath "$deb")
  fi
  [ "$(id -u)" -eq 0 ] || { echo "error: making and entering the root needs root" >&2; exit 1; }
  commit=$(git -C "$checkout" rev-parse --verify "$ref^{commit}") ||
    { echo "error: $ref names no commit in $checkout" >&2; exit 1; }

  cache=${ORUKADEMU_FRESH_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orukademu-fresh-root}
  case "$cache/" in "$checkout"/*) echo "error: the cache $cache is inside the checkout" >&2; exit 1 ;; esac
  mkdir -p "$cache/runs"
  "$checkout/tools/install-deps.sh" fresh-root

  # The Debian suites apt uses here (bookworm, its updates and security), each with its mirror's address; for
  # Debian 13 the same suites of trixie from the same mirrors.
  mapfile -t suites < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' 'Origin: Debian' | sort -u | sed "s/ bookworm/ $release/")
  main_mirror=
  for suite in "${suites[@]}"; do
    read -r uri suite_name _ <<<"$suite"
    [ "$suite_name" = "$release" ] && main_mirror=$uri
  done
  [ -n "$main_mirror" ] ||
    { echo "error: apt here has no Debian bookworm suite (apt-get update first?)" >&2; exit 1; }

  # The root, made once (again where the suites apt uses here have changed): debootstrap's minbase (the essential
  # packages and apt), with apt's sources pointing at the same mirror, and no daemon started by a package's
  # scripts (no init runs in it to look after them).
  base=$cache/$base_name
  exec {lock}>"$cache/lock"
  flock "$lock"
  made_from=$(printf '%s\n' "${suites[@]}")
  if [ "$new_root" = 1 ] || [ "$(cat "$base/.made" 2>/dev/null)" != "$made_from" ]; then
    rm -rf --one-file-system "$base" "$base.new"
    echo "==> Making a minimal Debian $debian root with debootstrap from $main_mirror into $base (once)"
    debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg "$release" "$base.new" \
      "$main_mirror" >"$cache/debootstrap-$release.log" 2>&1 ||
      { tail -n 30 "$cache/debootstrap-$release.log"
        echo "error: debootstrap of $release from $main_mirror failed (log: $cache/debootstrap-$release.log)" >&2
        exit 1; }
    rm -f "$base.new/etc/apt/sources.list"
    for suite in "${suites[@]}"; do
      read -r uri suite_name components <<<"$suite"
      printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n' "$uri" "$suite_name" \
        "$components" /usr/share/keyrings/debian-archive-keyring.gpg
    done >"$base.new/etc/apt/sources.list.d/debian.sources"
    printf '#!/bin/sh\n# No daemon is started in this root.\nexit 101\n' >"$base.new/usr/sbin/policy-rc.d"
    chmod 755 "$base.new/usr/sbin/policy-rc.d"
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$base.new/etc/hosts"
    echo orukademu-fresh >"$base.new/etc/hostname"
    echo "$made_from" >"$base.new/.made"
    mv "$base.new" "$base"
  fi
  flock -u "$lock"

  # This run: its own copy of the root, the clone in /root/orukademu, its logs beside it.
  id=$(date -u +%Y%m%dT%H%M%SZ)-$$
  run_dir=$cache/runs/$id
  root=$run_dir/root
  mkdir -p "$run_dir"
  inside=
  cleanup() {
    # Stopped midway: unshare (which ignores SIGTERM while it waits) killed, its child, the namespace's first
    # process, is killed with it (--kill-child) and takes every process in the namespace along.
    if [ -n "$inside" ]; then kill -KILL "$inside" 2>/dev/null; wait "$inside" 2>/dev/null || true; fi
    if [ "$keep" = 0 ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
  }
  trap cleanup EXIT
  trap 'echo "==> Stopped; what was logged is in $run_dir" >&2; exit 143' TERM INT HUP
  echo "==> This run: $run_dir (root copied from $base)"
  cp -a --reflink=auto "$base" "$root"
  rm -f "$root/.made"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # The root uses the host's network, and so the certificate authorities the host adds for it (a network that
  # inspects TLS, as this one does, signs with one of its own): node (npm, for the Firefox cases' driver) is given
  # them, as the host gives them its own, where there are any.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/etc/ssl" && cat /usr/local/share/ca-certificates/*.crt >"$root/etc/ssl/host-network-cas.pem"
  fi
  clone=/root/orukademu
  git clone --quiet --no-checkout --no-hardlinks "$(git -C "$checkout" rev-parse --path-format=absolute \
    --git-common-dir)" "$root$clone"
  git -C "$root$clone" checkout --quiet -B main "$commit"
  git -C "$root$clone" remote remove origin
  echo "==> Cloned $(git -C "$checkout" log -1 --format='%h %s' "$commit" | cut -c1-100) into $clone"
  if [ -n "$deb" ]; then
    mkdir "$root/root/package" && cp "$deb" "$root/root/package/"
    echo "==> Copied $deb into /root/package"
  fi

  # Enters the root in new mount and process namespaces and runs one command there in the clone, with the
  # environment a root login on a fresh machine has, and every signal's default action (where this script was
  # started with some ignored, as a background command is). The root is bound onto itself and made the
  # namespace's / with pivot_root, the host's / let go: so its / is a mount point as a machine's is (unshare
  # --propagation, which the tests use, needs one), and a namespace made inside it and entered (nsenter) has it as
  # its root too, where a chroot's would have the host's. The shell that mounts stays the namespace's first
  # process, reaping what is orphaned; when it ends, so does every process in it.
  enter='set -e; root=$1; shift
  mount --make-rprivate /
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run" && mkdir -m 1777 "$root/run/lock"
  cd "$root" && pivot_root . . && umount -l . && cd /
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  status=0
  env -i --default-signal HOME=/root USER=root LOGNAME=root SHELL=/bin/bash LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH="$PATH" $(test -f /etc/ssl/host-network-cas.pem && echo NODE_EXTRA_CA_CERTS=/etc/ssl/host-network-cas.pem) \
    /bin/bash -c "cd \"\$0\" && \"\$@\"" "$@" </dev/null || status=$?
  exit $status'
  affinity=()
  if [ -n "$cpus" ]; then
    affinity=(taskset -c "0-$((cpus - 1))")
  fi
  # Runs one of the README's commands (or a step of the package check) in the root; its output goes to its log,
  # NAME.log, its result to the summary, under NAME.
  # Usage: run_in_root NAME COMMAND...
  summary=()
  failed=0
  run_in_root() {
    local name=$1 log=$run_dir/$1.log start status seconds
    shift
    echo "==> $name in the fresh root: $(echo "$*" | head -n 1) (log: $log)"
    start=$(date +%s)
    status=0
    # In a process group of its own (job control on), so that SIGINT and SIGQUIT are not ignored in it, as they
    # are in a background command otherwise, and their handlers (the game's, python's) stay in place.
    set -m
    "${affinity[@]}" unshare --mount --pid --fork --kill-child --propagation private -- \
      bash -c "$enter" enter "$root" "$clone" "$@" >"$log" 2>&1 &
    inside=$!
    set +m
    wait "$inside" || status=$?
    inside=
    seconds=$(($(date +%s) - start))
    summary+=("$name: exit $status in $seconds s (log: $log)")
    echo "    $name: exit $status in $seconds s"
    [ "$status" = 0 ] || failed=1
  }
  if [ -n "$deb" ]; then
    # What a player's apt-get would install in the root as it is (Recommends too), then the package test's tools
    # and its close helper, then, where they are there, the package test (what a failed one saw it keeps in the
    # clone's failed/, with --keep to look into).
    package=/root/package/$(basename "$deb")
    run_in_root deb-plan bash -c 'apt-get update -qq && apt-get -s install "$0"' "$package"
    run_in_root deb-tools bash -c 'tools/install-deps.sh deb-check && g++ -O2 -o /root/send_close_request \
      tests/end_to_end/send_close_request.cpp -lX11'
    [ "$failed" = 1 ] || run_in_root deb-check tests/end_to_end/deb_package_test.sh . /root/deb-package \
      /root/send_close_request "$package"
  else
    [ "$only" = test ] || run_in_root run ./run
    [ "$only" = run ] || run_in_root test ./test "$@"
  fi

  # What ./test's stages said: each stage, the counts of its test runners, every test that failed or did not run,
  # and every case that said it skipped something, with its reason (from ctest's full logs of each tree, kept).
  test_log=$run_dir/test.log
  echo
  echo "==> Results of the run in $run_dir"
  if [ -f "$test_log" ]; then
    awk '/^==> Installing with apt-get: / { print "    ==> Installing with apt-get: " NF - 4 " packages"; next }
         /^==> / { print "    " $0 }
         /tests passed, .* tests failed out of/ { print "        " $0 }
         /^The following tests (FAILED|did not run):/ { listing = 1; print "        " $0; next }
         listing && /^[ \t]+[0-9]+ - / { print "        " $0; next }
         { listing = 0 }' "$test_log"
    for tree_log in "$root$clone"/build*/Testing/Temporary/LastTest.log; do
      [ -f "$tree_log" ] || continue
      tree=${tree_log#"$root$clone/"}
      tree=${tree%%/*}
      cp "$tree_log" "$run_dir/ctest-$tree.log"
      echo "    What was skipped in $tree/ (ctest's whole log: $run_dir/ctest-$tree.log):"
      # A test's name is on its "N/M Test: NAME" line; a skip is a line of a script's "skipped: REASON", or of
      # GoogleTest's "Skipped" with the reason on the line after it.
      awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
           /^skipped: / { print "        " name ": " $0 }
           after_skip { print "        " name ": skipped: " $0; after_skip = 0 }
           /: Skipped$/ { after_skip = 1 }' "$tree_log" | sort | uniq | grep . || echo "        nothing"
    done
  fi
  if [ -f "$run_dir/deb-plan.log" ]; then
    echo "    apt-get install of the package in the root as debootstrap left it would install" \
      "$(grep -c '^Inst ' "$run_dir/deb-plan.log") packages (deb-plan.log)"
  fi
  if [ -f "$run_dir/deb-check.log" ]; then
    main_lines='^ok: (package given|installed with it|the installed game finds|the title|closed)'
    grep -E "^(FAILED|skipped|note): |$main_lines|^[0-9]+ failed\$" "$run_dir/deb-check.log" | cut -c1-300 |
      sed 's/^/    /'
  fi
  for line in "${summary[@]}"; do echo "    $line"; done
  if [ "$keep" = 1 ]; then echo "    the root is kept in $root"; fi
  exit "$failed"
}

# All read before any of it runs: the checkout may change (a checkout, a pull) while a run goes on.
main "$@"
